// libFuzzer target: the bytes of a raster picture file (FUZZ_FORMAT_*), loaded into the
// platform's graphic and drawn; its thumbnail is also made as the strip's intake makes it (a
// JPEG's from its cheapest source, the other formats' by their reduced decode). The
// platform's own exceptions are the expected end of a bad file; anything else (a crash, a sanitizer report,
// another exception, a hang) is a finding.

#include "CodecImage.h"
#include "FuzzedPicture.h"
#include "Jpeg.h"

#include "ImageCodecs_p.h"
#include "ReducedDecode_p.h"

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
    return std::make_unique<platform::TCodecImage>(platform::cfBmp);
#elif defined(FUZZ_FORMAT_ICO)
    return std::make_unique<platform::TCodecImage>(platform::cfIco);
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

#if !defined(FUZZ_FORMAT_JPEG)
constexpr platform::codecs::RasterFormat kRasterFormat =
#if defined(FUZZ_FORMAT_BMP)
    platform::codecs::RasterFormat::Bmp;
#elif defined(FUZZ_FORMAT_ICO)
    platform::codecs::RasterFormat::Ico;
#elif defined(FUZZ_FORMAT_PNG)
    platform::codecs::RasterFormat::Png;
#elif defined(FUZZ_FORMAT_GIF)
    platform::codecs::RasterFormat::Gif;
#elif defined(FUZZ_FORMAT_WEBP)
    platform::codecs::RasterFormat::WebP;
#else
    platform::codecs::RasterFormat::Tiff;
#endif
#endif

// A JPEG's from the EXIF thumbnail, the first scans or a scaled decode, whichever the file
// offers; another format's from its header and reduced decode.
void MakeThumbnail(const std::string& bytes)
{
    try {
#if defined(FUZZ_FORMAT_JPEG)
        platform::codecs::DecodeJpegThumbnail(bytes, 50, 38);
#else
        const platform::codecs::RasterInfo info = platform::codecs::ReadRasterInfo(bytes, kRasterFormat);
        platform::codecs::ReducedDecodePeakBytes(info, kRasterFormat, 50, 38);
        platform::codecs::DecodeReduced(bytes, kRasterFormat, 50, 38);
#endif
    } catch (const platform::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<platform::TGraphic> graphic = NewGraphic();
    const auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    MakeThumbnail(*bytes);
    try {
        graphic->LoadFromBytes(bytes);
        fuzzing::DrawAsShown(*graphic);
    } catch (const platform::Exception&) {
    }
    return 0;
}
