// libFuzzer target: the bytes of a camera raw file, its preview found as the helper process
// finds it, then decoded as the program decodes what the helper hands back. EInvalidGraphic is
// the expected end of a bad preview; anything else (a crash, a sanitizer report, another
// exception, a hang) is a finding, in LibRaw's parser too.

#include "RawCodec_p.h"
#include "RawPreviewLocation.h"
#include "System.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace platform::codecs;
using namespace platform::rawpreview;

// Full-size decodes beyond this would only slow the search down.
constexpr long long kFullSizePixels = 1'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RawPreviewLocation found = LocateRawPreview(bytes);
    if (found.status != RawPreviewStatus::Extracted)
        return 0;
    const std::string_view jpeg = bytes.substr(found.offset, found.length);
    try {
        const RasterInfo info = ReadRawPreviewInfo(jpeg, found.cameraOrientation);
        RawPreviewPeakBytes(info, false, 50, 38);
        RawPreviewPeakBytes(info, true, 50, 38);
        DecodeRawPreview(jpeg, found.cameraOrientation, 50, 38);
        if (static_cast<long long>(info.width) * info.height <= kFullSizePixels)
            DecodeRawPreview(jpeg, found.cameraOrientation, 0, 0);
    } catch (const platform::EInvalidGraphic&) {
    }
    return 0;
}
