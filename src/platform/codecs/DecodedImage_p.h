#pragma once
// What the decoders do alike to the image they hand back: the scaling down to the size a
// reduced decode aims at (ReducedSize), and the colour profile attached.

#include "BoxScaler_p.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string_view>

namespace platform::codecs {

// A thumbnail scaled from the picture, each side rounded to whole pixels, keeps its aspect
// within 2 %; one of another aspect was cropped or belongs to another picture.
bool SameAspect(QSize thumbnail, QSize picture);

// The image scaled smoothly to the size (left alone when that is its own), as Format_RGB32, or
// Format_ARGB32_Premultiplied where it has an alpha channel.
QImage ScaledTo(const QImage& image, QSize size);

enum class Alpha { None, Straight, Premultiplied };

// A decoder's whole picture, 8-bit RGBA in its own buffer (the fourth byte 255 when it has no
// alpha), scaled to the size into an image of our own, as ScaledTo does. Straight alpha is
// premultiplied in the buffer first. The buffer is read where it lies: the only full-size copy
// made is the one handed back when the full size is asked for.
QImage ScaledFromRgba(std::uint8_t* pixels, QSize whole, qsizetype stride, Alpha alpha, QSize size);

// Tags the image with the profile's colour space. A profile Qt cannot read leaves it untagged,
// as the file would be shown without one: as sRGB.
void AttachIccProfile(QImage& image, std::string_view icc);

} // namespace platform::codecs
