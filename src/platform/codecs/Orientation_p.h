#pragma once
// The eight orientations of EXIF and TIFF (which the camera formats share): how the stored picture
// is turned to stand upright.

#include <QImage>

namespace platform::codecs {

// Orientations 5 to 8 turn the stored picture a quarter.
inline bool SwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The stored picture turned and mirrored as its orientation says the upright one is.
QImage Upright(QImage image, int orientation);

} // namespace platform::codecs
