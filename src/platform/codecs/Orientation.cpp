#include "Orientation_p.h"

#include <QColorSpace>
#include <QTransform>

#include <utility>

namespace platform::codecs {

namespace {

QImage Turned(const QImage& image, int degrees)
{
    QImage turned = image.transformed(QTransform().rotate(degrees));
    // Qt's transformation leaves the colour space behind, as mirroring does not.
    turned.setColorSpace(image.colorSpace());
    return turned;
}

} // namespace

QImage Upright(QImage image, int orientation)
{
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    case 5:
        return Turned(image, 90).mirrored(true, false);
    case 6:
        return Turned(image, 90);
    case 7:
        return Turned(image, 90).mirrored(false, true);
    case 8:
        return Turned(image, 270);
    default:
        return image;
    }
}

} // namespace platform::codecs
