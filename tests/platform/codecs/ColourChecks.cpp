/*
 * Runs external tools through the shell and provides the pictures and measurements for checking
 * colour conversion. A test draws saturated quadrants, has a tool render them, brings its own
 * decode to sRGB with InSrgb and compares the two with LargestDifference.
 */
#include "ColourChecks.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace codectest {

const char* const kAdobeRgbProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

bool HaveTool(const std::string& name)
{
    // The shell's exit status is the answer; name goes inside single quotes, so it must not
    // contain one.
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

void RunTool(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

QImage ColourQuadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // An odd size gives its spare pixel to the right and bottom quadrants: a width of 5 splits
    // into 2 and 3.
    const int halfWidth = width / 2, halfHeight = height / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(220, 40, 30));
    painter.fillRect(halfWidth, 0, width - halfWidth, halfHeight, QColor(30, 200, 60));
    painter.fillRect(0, halfHeight, halfWidth, height - halfHeight, QColor(40, 60, 220));
    painter.fillRect(halfWidth, halfHeight, width - halfWidth, height - halfHeight, QColor(240, 200, 20));
    return image;
}

QImage InSrgb(const QImage& image)
{
    // RGB32 drops any alpha, and the colour space stays attached for the check below.
    QImage shown = image.convertToFormat(QImage::Format_RGB32);
    if (shown.colorSpace().isValid())
        shown.convertToColorSpace(QColorSpace::SRgb);
    return shown;
}

int LargestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha is not compared. Pixels (10, 20, 30) and (12, 15, 30) differ by 5.
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    return largest;
}

QColorSpace AdobeRgb()
{
    return QColorSpace::fromIccProfile(QByteArray::fromStdString(testsupport::ReadBytes(kAdobeRgbProfile)));
}

} // namespace codectest
