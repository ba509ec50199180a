/*
 * Draws the test pictures, runs the outside programs and judges the decoded results. A test makes
 * a picture, has it saved or converted, then asks which corner holds the red block or how far the
 * colours differ, usually after bringing both sides to sRGB. Nothing is kept between calls.
 */
#include "ToolMadePictures.h"

#include "System.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace codectest {

const char* const kAdobeRgbProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

bool HaveTool(const std::string& name)
{
    // The name lands inside single quotes in the shell line, so it must not contain one itself.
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
    // The right and lower quadrants take what the division leaves over: a width of 5 splits into 2
    // and 3. The fills must cover every pixel, because a new QImage starts uninitialised.
    const int halfWidth = width / 2, halfHeight = height / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(220, 40, 30));
    painter.fillRect(halfWidth, 0, width - halfWidth, halfHeight, QColor(30, 200, 60));
    painter.fillRect(0, halfHeight, halfWidth, height - halfHeight, QColor(40, 60, 220));
    painter.fillRect(halfWidth, halfHeight, width - halfWidth, height - halfHeight, QColor(240, 200, 20));
    return image;
}

QImage MarkedCorner(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter(&image).fillRect(0, 0, width / 4, height / 4, QColor(255, 0, 0));
    return image;
}

std::string MarkedCornerOf(const QImage& image)
{
    // Lossy encodings blur the block's edge: look well inside each corner and at the middle.
    const auto isRed = [](QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) < 60; };
    const auto isBlue = [](QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60; };
    // The points lie a quarter of the way into a corner block: at width 160 they are x = 10 and
    // 149, and a left block spans 0 to 39.
    const int left = image.width() / 16, right = image.width() - 1 - image.width() / 16;
    const int top = image.height() / 16, bottom = image.height() - 1 - image.height() / 16;
    const std::pair<const char*, QPoint> corners[]
        = { { "top-left", { left, top } }, { "top-right", { right, top } },
              { "bottom-left", { left, bottom } }, { "bottom-right", { right, bottom } } };
    if (!isBlue(image.pixel(image.width() / 2, image.height() / 2)))
        return "none";
    std::string found = "none";
    for (const auto& [name, point] : corners) {
        const QRgb pixel = image.pixel(point);
        if (isRed(pixel)) {
            if (found != "none")
                return "none";
            found = name;
        } else if (!isBlue(pixel)) {
            return "none";
        }
    }
    return found;
}

void SaveTagged(QImage image, const QColorSpace& space, const std::string& path, const char* format)
{
    // Tags the by-value copy, so the caller's picture keeps its own colour space.
    image.setColorSpace(space);
    ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

QImage InSrgb(const QImage& image)
{
    QImage shown = image.convertToFormat(QImage::Format_RGB32);
    if (shown.colorSpace().isValid())
        shown.convertToColorSpace(QColorSpace::SRgb);
    return shown;
}

int LargestDifference(const QImage& a, const QImage& b, int margin)
{
    if (a.size() != b.size())
        return -1;
    // Doubling keeps the distance from pixel centre to middle line in whole numbers. With extent 8
    // and margin 1, positions 3 and 4 are left out; margin 0 leaves out none.
    const auto nearMiddle
        = [margin](int at, int extent) { return std::abs(2 * at + 1 - extent) < 2 * margin; };
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (nearMiddle(x, a.width()) || nearMiddle(y, a.height()))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    return largest;
}

QColorSpace AdobeRgb()
{
    return QColorSpace::fromIccProfile(QByteArray::fromStdString(testsupport::ReadBytes(kAdobeRgbProfile)));
}

std::string RefusalOf(const std::function<void()>& call)
{
    testing::internal::CaptureStderr();
    std::string message;
    try {
        call();
    } catch (const platform::EInvalidGraphic& error) {
        message = error.Message();
    } catch (const platform::Exception& error) {
        // ADD_FAILURE does not return, so the stderr capture is still ended below and the message
        // stays empty.
        ADD_FAILURE() << "not EInvalidGraphic: " << error.Message();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    return message;
}

} // namespace codectest
