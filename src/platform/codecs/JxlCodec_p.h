#pragma once
// JPEG XL pictures through libjxl. It decodes the frame whole into an 8-bit RGBA buffer, which
// is scaled down from where it lies; the orientation is applied to the scaled picture. (libjxl
// 0.7 takes more memory to hand rows to a callback, or to turn the picture itself, than this.)

#include "ReducedDecode_p.h"

#include <QImage>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// The upright picture's size: turned as its orientation says.
RasterInfo ReadJxlInfo(ByteSource& source);

// libjxl's working memory for the frame and its output buffer, and the scaled result.
std::size_t JxlPeakBytes(const RasterInfo& info, int minWidth, int minHeight);

// The first frame (as shown: blended with those before it that take no time), upright, at
// the smallest size of at least minWidth x minHeight, with the profile of its pixels attached.
// The file is read a chunk at a time, as libjxl asks for more.
QImage DecodeJxlReduced(ByteSource& source, int minWidth, int minHeight);

} // namespace platform::codecs
