#pragma once
// Camera raw files (DNG, CR2, CR3, NEF, ARW, ORF, RAF, RW2 and the others LibRaw reads) shown by
// the JPEG preview the camera embeds: no raw data is unpacked or demosaiced. LibRaw finds the
// preview in a helper process; here the preview is decoded by our JPEG codec at a DCT scale and
// turned as the camera was held.

#include "ReducedDecode_p.h"

#include <QImage>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// The preview's size, upright. A damaged preview raises.
RasterInfo ReadRawPreviewInfo(std::string_view jpeg, int cameraOrientation);

// libjpeg's buffers (a progressive preview's coefficients, else a few rows), the DCT-scaled
// preview and its turned and scaled copies.
std::size_t RawPreviewPeakBytes(const RasterInfo& info, bool progressive, int minWidth, int minHeight);

// The camera's orientation turns the preview unless the preview carries one of its own.
QImage DecodeRawPreview(std::string_view jpeg, int cameraOrientation, int minWidth, int minHeight);

} // namespace platform::codecs
