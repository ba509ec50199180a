// libFuzzer target: the bytes of a file of a format read through its own library (FUZZ_FORMAT_
// HEIF or JXL): its header read, its peak reckoned, and a thumbnail decoded; a small
// picture is decoded at full size too. EInvalidGraphic is the expected end of a bad file;
// anything else (a crash, a sanitizer report, another exception, a hang) is a finding.

#include "ReducedDecode_p.h"
#include "System.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace platform::codecs;

#if defined(FUZZ_FORMAT_HEIF)
constexpr RasterFormat kFormat = RasterFormat::Heif;
#elif defined(FUZZ_FORMAT_JXL)
constexpr RasterFormat kFormat = RasterFormat::Jxl;
#else
#error "FUZZ_FORMAT_<format> must name one of HEIF, JXL"
#endif

// Full-size decodes beyond this would only slow the search down.
constexpr long long kFullSizePixels = 1'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const RasterInfo info = ReadRasterInfo(source, kFormat);
        ReducedDecodePeakBytes(info, kFormat, 50, 38);
        source.Seek(0);
        DecodeReduced(source, kFormat, 50, 38);
        if (static_cast<long long>(info.width) * info.height <= kFullSizePixels) {
            source.Seek(0);
            DecodeReduced(source, kFormat, 0, 0);
        }
    } catch (const platform::EInvalidGraphic&) {
    }
    return 0;
}
