#pragma once
// Takes a camera raw file's embedded JPEG preview out through a helper process
// (miniaturas-rawpreview), so that faults in LibRaw's parser cannot take the program down.
// Safe to call from any thread.

#include "SandboxedProcess_p.h"

#include <string>
#include <string_view>

namespace platform {

struct RawPreview {
    std::string jpeg; // the preview's bytes, as they lie in the file
    int cameraOrientation = 1; // EXIF numbering
};

// Ten seconds and a gigabyte of address space: LibRaw holds the file and little more.
ProcessLimits RawPreviewLimits(std::size_t fileSize);

// The helper is miniaturas-rawpreview beside the metafile helper, unless the environment
// variable MINIATURAS_RAWPREVIEW_HELPER names another. Every failure throws EInvalidGraphic: a
// refused file with its reason, "Camera raw file conversion failed: ..." when the helper
// crashes, hangs or answers nonsense.
RawPreview ExtractRawPreview(std::string_view bytes);
RawPreview ExtractRawPreview(std::string_view bytes, const ProcessLimits& limits);

} // namespace platform
