#include "ImageCodecs_p.h"
#include "QtImageReading_p.h"
#include "ReducedDecode_p.h"

namespace platform::codecs {

QtImageReader::QtImageReader(std::string_view bytes, const char* format)
    : FData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
    , FBuffer(&FData)
{
    FBuffer.open(QIODevice::ReadOnly);
    FReader.setDevice(&FBuffer);
    FReader.setFormat(format);
    FReader.setAutoDetectImageFormat(false);
    FReader.setAllocationLimit(kAllocationLimitMegabytes);
}

QImage QtImageReader::Read(std::string_view name)
{
    QImage image;
    if (!FReader.read(&image))
        throw EInvalidGraphic("Invalid " + String(name) + " image");
    return image;
}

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
    return traits[static_cast<int>(format)];
}

} // namespace

const char* NameOf(ReaderFormat format)
{
    return TraitsOf(format).name;
}

QImage DecodeWithReader(std::string_view bytes, ReaderFormat format)
{
    return DecodeReduced(bytes, TraitsOf(format).raster, 0, 0);
}

} // namespace platform::codecs
