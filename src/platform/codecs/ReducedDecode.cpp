// The reduced decode as this build has it: the full decode through the readers the platform
// already has, then a smooth scale down.
#include "ReducedDecode_p.h"

#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
#include "QtImageReading_p.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace platform::codecs {

namespace {

constexpr std::size_t kBytesPerPixel = 4;

const char* ReaderKey(RasterFormat format)
{
    switch (format) {
    case RasterFormat::Png:
        return "png";
    case RasterFormat::Gif:
        return "gif";
    case RasterFormat::WebP:
        return "webp";
    case RasterFormat::Tiff:
        return "tiff";
    case RasterFormat::Bmp:
        return "bmp";
    case RasterFormat::Ico:
        return "ico";
    case RasterFormat::Heif:
    case RasterFormat::Raw:
    case RasterFormat::Jxl:
        break;
    }
    return nullptr;
}

const char* NameOf(RasterFormat format)
{
    static const char* const names[]
        = { "PNG", "GIF", "WebP", "TIFF", "BMP", "ICO", "HEIF", "RAW", "JPEG XL" };
    return names[static_cast<int>(format)];
}

// Where a library of its own is needed and this build has none.
void RequireSupported(RasterFormat format)
{
    if (!ReaderKey(format))
        throw EInvalidGraphic(String(NameOf(format)) + " images are not supported in this build");
}

// Icons come with an alpha channel whether or not any pixel uses it.
QImage Kept(const QImage& image)
{
    return image.convertToFormat(
        !HasTransparentPixels(image) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

QImage DecodeFull(std::string_view bytes, RasterFormat format)
{
    switch (format) {
    case RasterFormat::Png:
        return DecodeWithReader(bytes, ReaderFormat::Png);
    case RasterFormat::Gif:
        return DecodeWithReader(bytes, ReaderFormat::Gif);
    case RasterFormat::WebP:
        return DecodeWithReader(bytes, ReaderFormat::WebP);
    case RasterFormat::Tiff:
        return DecodeWithReader(bytes, ReaderFormat::Tiff);
    case RasterFormat::Bmp:
        return DecodeBmp(bytes).convertToFormat(QImage::Format_RGB32);
    case RasterFormat::Ico:
        return Kept(DecodeIco(bytes));
    case RasterFormat::Heif:
    case RasterFormat::Raw:
    case RasterFormat::Jxl:
        break;
    }
    RequireSupported(format);
    return {};
}

// The smallest size of the picture's aspect that is at least minWidth x minHeight; the full size
// when that is not smaller.
QSize ReducedSize(int width, int height, int minWidth, int minHeight)
{
    if (minWidth <= 0 && minHeight <= 0)
        return { width, height };
    const double scale
        = std::max(double(std::max(minWidth, 1)) / width, double(std::max(minHeight, 1)) / height);
    if (scale >= 1.0)
        return { width, height };
    return { std::clamp(int(std::ceil(width * scale)), 1, width),
        std::clamp(int(std::ceil(height * scale)), 1, height) };
}

} // namespace

RasterInfo ReadRasterInfo(std::string_view bytes, RasterFormat format)
{
    RequireSupported(format);
    const String name = NameOf(format);
    QtImageReader qt(bytes, ReaderKey(format));
    QImageReader& reader = qt.Reader();
    if (!reader.canRead())
        throw EInvalidGraphic("Invalid " + name + " image");
    QSize size = reader.size();
    // Qt sizes some GIFs by their first frame; the picture is the logical screen.
    if (format == RasterFormat::Gif) {
        if (bytes.size() < 10)
            throw EInvalidGraphic("GIF file is truncated");
        const auto [width, height] = GifScreenSize(bytes);
        size = QSize(width, height);
    }
    if (!size.isValid())
        throw EInvalidGraphic("Invalid " + name + " image");
    CheckImageSize(name, size.width(), size.height(), kMaxDecodedPixels);
    const QImage::Format decoded = reader.imageFormat();
    const bool alpha = decoded == QImage::Format_Invalid
        || QImage::toPixelFormat(decoded).alphaUsage() == QPixelFormat::UsesAlpha;
    return { size.width(), size.height(), alpha };
}

std::size_t ReducedDecodePeakBytes(const RasterInfo& Info, RasterFormat format, int minWidth, int minHeight)
{
    RequireSupported(format);
    const QSize reduced = ReducedSize(Info.width, Info.height, minWidth, minHeight);
    const std::size_t full = std::size_t(Info.width) * std::size_t(Info.height) * kBytesPerPixel;
    return full + std::size_t(reduced.width()) * std::size_t(reduced.height()) * kBytesPerPixel;
}

QImage DecodeReduced(std::string_view bytes, RasterFormat format, int minWidth, int minHeight)
{
    QImage full = DecodeFull(bytes, format);
    const QSize size = ReducedSize(full.width(), full.height(), minWidth, minHeight);
    if (size == full.size())
        return full;
    const QColorSpace space = full.colorSpace();
    QImage reduced = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    full = QImage();
    reduced.setColorSpace(space);
    return reduced;
}

} // namespace platform::codecs
