// libFuzzer target: the bytes of a file of a format read through its own library (FUZZ_FORMAT_
// HEIF or JXL): its header read, its peak reckoned, and a thumbnail decoded; a small
// picture is decoded at full size too. EInvalidGraphic is the expected end of a bad file;
// anything else (a crash, a sanitizer report, another exception, a hang) is a finding.

#include "ReducedDecode_p.h"
#include "System.h"

#if defined(FUZZ_FORMAT_HEIF)
#include "HeifCodec_p.h"
#elif defined(FUZZ_FORMAT_JXL)
#include "JxlCodec_p.h"
#else
#error "FUZZ_FORMAT_<format> must name one of HEIF, JXL"
#endif

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace platform::codecs;

#if defined(FUZZ_FORMAT_HEIF)
constexpr auto ReadInfo = ReadHeifInfo;
constexpr auto PeakBytes = HeifPeakBytes;
constexpr auto Decode = DecodeHeifReduced;
#else
constexpr auto ReadInfo = ReadJxlInfo;
constexpr auto PeakBytes = JxlPeakBytes;
constexpr auto Decode = DecodeJxlReduced;
#endif

// Full-size decodes beyond this would only slow the search down.
constexpr long long kFullSizePixels = 1'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const RasterInfo info = ReadInfo(bytes);
        PeakBytes(info, 50, 38);
        Decode(bytes, 50, 38);
        if (static_cast<long long>(info.width) * info.height <= kFullSizePixels)
            Decode(bytes, 0, 0);
    } catch (const platform::EInvalidGraphic&) {
    }
    return 0;
}
