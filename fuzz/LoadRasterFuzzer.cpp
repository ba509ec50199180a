// libFuzzer target: the bytes of a raster picture file (FUZZ_FORMAT_*), loaded into the
// platform's graphic and drawn. The platform's own exceptions are the expected end of a bad
// file; anything else (a crash, a sanitizer report, another exception, a hang) is a finding.

#include "CodecImage.h"
#include "FuzzedPicture.h"
#include "Jpeg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<platform::TGraphic> NewGraphic()
{
#if defined(FUZZ_FORMAT_JPEG)
    return std::make_unique<platform::TJPEGImage>();
#elif defined(FUZZ_FORMAT_BMP)
    return std::make_unique<platform::TBitmap>();
#elif defined(FUZZ_FORMAT_ICO)
    return std::make_unique<platform::TIcon>();
#elif defined(FUZZ_FORMAT_PNG)
    return std::make_unique<platform::TCodecImage>(platform::cfPng);
#elif defined(FUZZ_FORMAT_GIF)
    return std::make_unique<platform::TCodecImage>(platform::cfGif);
#elif defined(FUZZ_FORMAT_WEBP)
    return std::make_unique<platform::TCodecImage>(platform::cfWebP);
#elif defined(FUZZ_FORMAT_TIFF)
    return std::make_unique<platform::TCodecImage>(platform::cfTiff);
#else
#error "FUZZ_FORMAT_<format> must name one of JPEG, BMP, ICO, PNG, GIF, WEBP, TIFF"
#endif
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::StartPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<platform::TGraphic> graphic = NewGraphic();
    try {
        graphic->LoadFromBytes(
            std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size));
        fuzzing::DrawAsShown(*graphic);
    } catch (const platform::Exception&) {
    }
    return 0;
}
