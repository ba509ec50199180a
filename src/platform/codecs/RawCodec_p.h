#pragma once
// Camera raw files (DNG, CR2, CR3, NEF, ARW, ORF, RAF, RW2 and the others LibRaw reads) shown by
// the JPEG preview the camera embeds: no raw data is unpacked or demosaiced. The preview is
// decoded by our JPEG codec at a DCT scale and turned as the camera was held.

#include "ReducedDecode_p.h"

#include <QImage>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// The preview's size, upright. A file without a JPEG preview raises.
RasterInfo ReadRawInfo(std::string_view bytes);

// LibRaw's state, libjpeg's buffers, the DCT-scaled preview and its turned and scaled copies.
std::size_t RawPeakBytes(const RasterInfo& info, int minWidth, int minHeight);

QImage DecodeRawReduced(std::string_view bytes, int minWidth, int minHeight);

} // namespace platform::codecs
