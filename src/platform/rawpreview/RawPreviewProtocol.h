#pragma once
// How the client and the camera raw helper process talk: streams and exit status.
//
//   miniaturas-rawpreview < camera.raw > preview
//
// On success (exit status 0) the helper writes one line holding the camera's orientation (an
// EXIF orientation number, 1..8, then '\n') followed by the bytes of the file's embedded JPEG
// preview, as they lie in the file. A refused file ends it with the refusal's status below, so
// that the client words the reason in the user's language; stdout is then empty.

#include <string_view>

namespace platform::rawpreview {

inline constexpr std::string_view kRawHelperFileName = "miniaturas-rawpreview";

enum class RawPreviewStatus : int {
    Extracted = 0,
    NotRaw = 1, // LibRaw does not read it
    NoPreview = 2,
    PreviewCutShort = 3, // the preview runs past the file's end
    NotJpeg = 4, // the preview is of another kind
    OutOfMemory = 5,
    IoError = 6,
};

} // namespace platform::rawpreview
