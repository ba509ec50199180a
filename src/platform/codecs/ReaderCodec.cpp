/*
 * Maps each reader format to its name and raster format, and decodes its bytes through
 * DecodeReduced.
 */
#include "ImageCodecs_p.h"
#include "ReducedDecode_p.h"

namespace platform::codecs {

namespace {

struct ReaderFormatTraits {
    const char* name;
    RasterFormat raster;
};

const ReaderFormatTraits& TraitsOf(ReaderFormat format)
{
    static const ReaderFormatTraits traits[] = {
        { "PNG", RasterFormat::Png },
        { "GIF", RasterFormat::Gif },
        { "WebP", RasterFormat::WebP },
        { "TIFF", RasterFormat::Tiff },
    };
    // The enumerator's value is the index, unchecked, so the rows must keep ReaderFormat's order.
    return traits[static_cast<int>(format)];
}

} // namespace

const char* NameOf(ReaderFormat format)
{
    return TraitsOf(format).name;
}

QImage DecodeWithReader(std::string_view bytes, ReaderFormat format)
{
    // Zero for both minimums keeps the picture's full size.
    return DecodeReduced(bytes, TraitsOf(format).raster, 0, 0);
}

} // namespace platform::codecs
