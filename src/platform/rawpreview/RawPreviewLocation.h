#pragma once
// Where a camera raw file keeps its embedded JPEG preview, as LibRaw's parser finds it. LibRaw
// has crashed on damaged files: only the helper process (and the fuzzing target) run this.

#include "RawPreviewProtocol.h"

#include <cstddef>
#include <string_view>

namespace platform::rawpreview {

struct RawPreviewLocation {
    RawPreviewStatus status = RawPreviewStatus::NotRaw; // the rest holds when Extracted
    std::size_t offset = 0; // of the preview's first byte in the file
    std::size_t length = 0;
    int cameraOrientation = 1; // the EXIF number for how the camera was held
};

// A preview found lies wholly inside the file and starts as a JPEG does. Throws std::bad_alloc.
RawPreviewLocation LocateRawPreview(std::string_view bytes);

} // namespace platform::rawpreview
