#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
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
    const char* qtFormat;
    const char* name;
    Completeness (*checkStructure)(std::string_view);
    // The size the header declares, where Qt's reader does not tell it (nil: the reader tells it).
    std::pair<int, int> (*declaredSize)(std::string_view) = nullptr;
    // What the reader decodes into, where it does not tell it before decoding.
    QImage::Format untoldFormat = QImage::Format_Invalid;
};

const ReaderFormatTraits& TraitsOf(ReaderFormat format)
{
    static const ReaderFormatTraits traits[] = {
        { "png", "PNG", CheckPngChunks },
        // Qt's GIF reader sizes some files by their first frame, but draws them on the screen, in
        // 32 bits a pixel.
        { "gif", "GIF", CheckGifBlocks, GifScreenSize, QImage::Format_ARGB32 },
        { "webp", "WebP", CheckWebPChunks },
        { "tiff", "TIFF", CheckTiffFirstPage },
    };
    return traits[static_cast<int>(format)];
}

// What the decode and the conversion to 32 bits hold at once: the decoder's own format may be
// narrower (grey, a palette) or wider (16 bits a channel) than the image kept.
long long BytesToDecode(long long pixels, QImage::Format decoded)
{
    constexpr int kKeptBytesPerPixel = 4;
    const bool known = decoded != QImage::Format_Invalid;
    const int depth = known ? QImage::toPixelFormat(decoded).bitsPerPixel() : 64;
    const bool converted = !known || depth != 32;
    return pixels * depth / 8 + (converted ? pixels * kKeptBytesPerPixel : 0);
}

} // namespace

const char* NameOf(ReaderFormat format)
{
    return TraitsOf(format).name;
}

QImage DecodeWithReader(std::string_view bytes, ReaderFormat format)
{
    if (format == ReaderFormat::Png)
        return DecodeReduced(bytes, RasterFormat::Png, 0, 0);
    if (format == ReaderFormat::WebP)
        return DecodeReduced(bytes, RasterFormat::WebP, 0, 0);
    if (format == ReaderFormat::Tiff)
        return DecodeReduced(bytes, RasterFormat::Tiff, 0, 0);
    const ReaderFormatTraits& traits = TraitsOf(format);
    const String name = traits.name;
    if (!QImageReader::supportedImageFormats().contains(traits.qtFormat))
        throw EInvalidGraphic(name + " images cannot be read: no reader is installed");
    switch (traits.checkStructure(bytes)) {
    case Completeness::Truncated:
        throw EInvalidGraphic(name + " file is truncated");
    case Completeness::Malformed:
        throw EInvalidGraphic("Invalid " + name + " image");
    case Completeness::Complete:
        break;
    }
    QtImageReader qt(bytes, traits.qtFormat);
    QImageReader& reader = qt.Reader();
    if (!reader.canRead())
        throw EInvalidGraphic("Invalid " + name + " image");
    // The header's size, before anything is allocated for it.
    QSize size = reader.size();
    if (traits.declaredSize) {
        const auto [width, height] = traits.declaredSize(bytes);
        size = QSize(width, height);
    }
    if (!size.isValid())
        throw EInvalidGraphic("Invalid " + name + " image");
    CheckImageSize(name, size.width(), size.height(), kMaxDecodedPixels);
    const long long pixels = static_cast<long long>(size.width()) * size.height();
    const QImage::Format decoded
        = reader.imageFormat() != QImage::Format_Invalid ? reader.imageFormat() : traits.untoldFormat;
    if (BytesToDecode(pixels, decoded) > kAllocationLimitMegabytes * 1024LL * 1024)
        throw EInvalidGraphic(name + " image too large to decode " + SizeText(size.width(), size.height()));
    QImage image = qt.Read(name);
    if (image.size() != size)
        throw EInvalidGraphic(name + " image data is corrupt");
    // In place where the depths allow, so that no second full-size copy is made.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace platform::codecs
