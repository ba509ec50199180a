#pragma once
// What the tests of files made by command-line tools share: the tools, pictures whose
// orientation and colours show, the comparison in sRGB with lcms2's rendering, and the check
// that a decoder refuses a bad file cleanly.

#include <QColorSpace>
#include <QImage>

#include <functional>
#include <string>

namespace codectest {

// Whether a program of this name is on the PATH.
bool HaveTool(const std::string& name);
// Runs a shell command; a failure fails the test (check HasFatalFailure after it).
void RunTool(const std::string& command);

// Four flat quadrants of saturated colours, far from where sRGB and the wide gamuts agree.
QImage ColourQuadrants(int width, int height);

// A blue picture with a red block in its top-left corner.
QImage MarkedCorner(int width, int height);
// Which corner the red block is in: "top-left", "top-right", "bottom-left", "bottom-right",
// or "none" when no corner is red and the rest blue.
std::string MarkedCornerOf(const QImage& image);

// Saves a picture tagged with a colour space through Qt ("PNG", "TIFF"); Qt writes the profile.
void SaveTagged(QImage image, const QColorSpace& space, const std::string& path, const char* format);

// The picture as the pipeline shows it: converted to sRGB when tagged, taken as sRGB otherwise.
QImage InSrgb(const QImage& image);
// The largest difference in any colour channel of any pixel; -1 when the sizes differ. Pixels
// closer than `margin` to the middle lines, where ColourQuadrants' colours meet and lossy
// encodings ring, are left out.
int LargestDifference(const QImage& a, const QImage& b, int margin = 0);

// colord-data's Adobe RGB (1998) profile; invalid when the package is not installed.
QColorSpace AdobeRgb();
extern const char* const kAdobeRgbProfile;

// The message of the EInvalidGraphic the call raises ("" when it raises none, or another
// exception); fails the test when the call writes to stderr, as a library's message would.
std::string RefusalOf(const std::function<void()>& call);

} // namespace codectest
