#pragma once
// What the tests of tagged pictures share: the command-line tools that make and render them,
// a picture whose colours a wide-gamut profile moves, and the comparison in sRGB.

#include <QColorSpace>
#include <QImage>

#include <string>

namespace codectest {

// Whether a program of this name is on the PATH.
bool HaveTool(const std::string& name);
// Runs a shell command; a failure fails the test (check HasFatalFailure after it).
void RunTool(const std::string& command);

// Four flat quadrants of saturated colours, far from where sRGB and the wide gamuts agree.
QImage ColourQuadrants(int width, int height);

// The picture as the pipeline shows it: converted to sRGB when tagged, taken as sRGB otherwise.
QImage InSrgb(const QImage& image);
// The largest difference in any colour channel of any pixel; -1 when the sizes differ.
int LargestDifference(const QImage& a, const QImage& b);

// colord-data's Adobe RGB (1998) profile; invalid when the package is not installed.
QColorSpace AdobeRgb();
extern const char* const kAdobeRgbProfile;

} // namespace codectest
