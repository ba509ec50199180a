#pragma once

#include "SvgDocument.h"

#include <string>

namespace platform::metafile {

// Converts a WMF (placeable or not) with libwmf's SVG device. Throws std::runtime_error with the
// reason when the data is rejected. The buffer is taken by value: libwmf wants it writable.
ConvertedPicture WmfToSvg(std::string bytes);

} // namespace platform::metafile
