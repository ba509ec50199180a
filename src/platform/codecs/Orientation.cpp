/*
 * Stands a picture upright with mirrors and clockwise quarter turns; an orientation outside 2 to 8
 * hands it back unchanged.
 */
#include "Orientation_p.h"

#include <QTransform>

#include <utility>

namespace platform::codecs {

QImage Upright(QImage image, int orientation)
{
    const QTransform quarterTurn = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    case 5:
        // Stored (x, y) turns to (height - 1 - y, x), then mirrors to (y, x): a transpose.
        return image.transformed(quarterTurn).mirrored(true, false);
    case 6:
        return image.transformed(quarterTurn);
    case 7:
        // The vertical mirror instead ends at (height - 1 - y, width - 1 - x), a flip about the
        // other diagonal.
        return image.transformed(quarterTurn).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

} // namespace platform::codecs
