// libFuzzer target: the bytes of a WMF or EMF file (FUZZ_FORMAT_*) converted and drawn as the
// helper process converts and draws them: whether QtSvg takes the document, then a thumbnail and
// a piece of a large view. A rejection (std::runtime_error from the conversion) is the expected
// end of a bad file.

#include "FuzzedPicture.h"

#include "EmfToSvg.h"
#include "SvgDrawing.h"
#include "WmfToSvg.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using platform::metafile::ConvertedPicture;
using platform::metafile::DrawingRequest;

ConvertedPicture Convert(std::string bytes)
{
#if defined(FUZZ_FORMAT_WMF)
    return platform::metafile::WmfToSvg(std::move(bytes));
#elif defined(FUZZ_FORMAT_EMF)
    return platform::metafile::EmfToSvg(std::move(bytes));
#else
#error "FUZZ_FORMAT_WMF or FUZZ_FORMAT_EMF must be defined"
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ConvertedPicture picture;
    try {
        picture = Convert(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!platform::metafile::IsDrawableSvg(picture.svg))
        return 0;
    platform::metafile::DrawSvg(picture.svg, DrawingRequest { 50, 38, 0, 0, 50, 38 });
    platform::metafile::DrawSvg(picture.svg, DrawingRequest { 1200, 900, 500, 400, 64, 48 });
    return 0;
}
