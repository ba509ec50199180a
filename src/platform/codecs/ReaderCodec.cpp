#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
#include "QtImageReading_p.h"
#include "Translation_p.h"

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
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "Invalid %1 image"), { String(name) }));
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
    // Clears what the data leaves of the picture, where the reader fills it in (nil: it does not).
    void (*clearUnfilled)(std::string_view, QImage&) = nullptr;
};

// The logical screen outside the first frame has no pixels of the picture, and Qt's reader paints
// it black: it is left transparent, as the screen's background is shown.
void ClearAroundFirstGifImage(std::string_view bytes, QImage& image)
{
    const auto place = GifFirstImagePlace(bytes);
    if (!place)
        return;
    const QRect frame = QRect(place->left, place->top, place->width, place->height).intersected(image.rect());
    if (frame == image.rect())
        return;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool inFrame = y >= frame.top() && y <= frame.bottom();
        for (int x = 0; x < image.width(); ++x)
            if (!inFrame || x < frame.left() || x > frame.right())
                row[x] = 0;
    }
}

const ReaderFormatTraits& TraitsOf(ReaderFormat format)
{
    static const ReaderFormatTraits traits[] = {
        { "png", "PNG", CheckPngChunks },
        // Qt's GIF reader sizes some files by their first frame, but draws them on the screen, in
        // 32 bits a pixel.
        { "gif", "GIF", CheckGifBlocks, GifScreenSize, QImage::Format_ARGB32, ClearAroundFirstGifImage },
        // Qt's WebP reader decodes into 32 bits a pixel, and tells it only then.
        { "webp", "WebP", CheckWebPChunks, nullptr, QImage::Format_ARGB32 },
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
    const ReaderFormatTraits& traits = TraitsOf(format);
    const String name = traits.name;
    if (!QImageReader::supportedImageFormats().contains(traits.qtFormat))
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures", "%1 images cannot be read: no reader is installed"), { name }));
    switch (traits.checkStructure(bytes)) {
    case Completeness::Truncated:
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 file is truncated"), { name }));
    case Completeness::Malformed:
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "Invalid %1 image"), { name }));
    case Completeness::Complete:
        break;
    }
    QSize size;
    QImage image;
    {
        // Let go of before the image is changed: a reader may keep a share of it.
        QtImageReader qt(bytes, traits.qtFormat);
        QImageReader& reader = qt.Reader();
        if (!reader.canRead())
            throw EInvalidGraphic(Filled(TranslatedText("Pictures", "Invalid %1 image"), { name }));
        // The header's size, before anything is allocated for it.
        size = reader.size();
        if (traits.declaredSize) {
            const auto [width, height] = traits.declaredSize(bytes);
            size = QSize(width, height);
        }
        if (!size.isValid())
            throw EInvalidGraphic(Filled(TranslatedText("Pictures", "Invalid %1 image"), { name }));
        CheckImageSize(name, size.width(), size.height(), kMaxDecodedPixels);
        const long long pixels = static_cast<long long>(size.width()) * size.height();
        const QImage::Format decoded
            = reader.imageFormat() != QImage::Format_Invalid ? reader.imageFormat() : traits.untoldFormat;
        if (BytesToDecode(pixels, decoded) > kAllocationLimitMegabytes * 1024LL * 1024)
            throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 image too large to decode %2"),
                { name, SizeText(size.width(), size.height()) }));
        image = qt.Read(name);
    }
    if (image.size() != size)
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 image data is corrupt"), { name }));
    if (traits.clearUnfilled)
        traits.clearUnfilled(bytes, image);
    // In place where the depths allow, so that no second full-size copy is made.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

bool HasTransparentPixels(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

} // namespace platform::codecs
