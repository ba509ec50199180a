// WebP through libwebp: the first frame decoded by libwebp's own scaling straight into the
// result; the ICC profile from the container.

#include "BoxScaler_p.h"
#include "CodecMessages_p.h"
#include "IccProfile_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <QColorSpace>
#include <QPainter>

#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

namespace platform::codecs {

namespace {

constexpr std::string_view kName = "WebP";
// A lossless bitstream is decoded whole into 32-bit pixels, plus rows of cache; a lossy one
// holds rows and its alpha plane. The header does not say which, so the bound is the larger.
constexpr std::size_t kLosslessBytesPerPixel = 4;
constexpr std::size_t kCacheRows = 16 + 1;
constexpr std::size_t kLibraryBytes = 1024 * 1024;

[[noreturn]] void FailInvalid()
{
    RaiseInvalid(kName);
}

using Demuxer = std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)>;

// The container read: the canvas and the first frame's place on it.
struct WebPFile {
    Demuxer demux { nullptr, WebPDemuxDelete };
    QSize canvas;
    QRect frame;
    bool alpha = false;
    std::string_view bitstream; // the first frame's
};

WebPFile Open(std::string_view bytes)
{
    if (bytes.size() < 12 || !bytes.starts_with("RIFF") || bytes.substr(8, 4) != "WEBP")
        FailInvalid();
    const WebPData data { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() };
    WebPFile file;
    file.demux.reset(WebPDemux(&data));
    if (!file.demux)
        FailInvalid();
    const long long width = WebPDemuxGetI(file.demux.get(), WEBP_FF_CANVAS_WIDTH);
    const long long height = WebPDemuxGetI(file.demux.get(), WEBP_FF_CANVAS_HEIGHT);
    CheckImageSize(kName, width, height, kMaxDecodedPixels);
    file.canvas = QSize(static_cast<int>(width), static_cast<int>(height));
    WebPIterator frame;
    if (!WebPDemuxGetFrame(file.demux.get(), 1, &frame))
        FailInvalid();
    file.frame = QRect(frame.x_offset, frame.y_offset, frame.width, frame.height);
    // What the first frame leaves of the canvas is transparent.
    file.alpha = frame.has_alpha || file.frame != QRect(QPoint(0, 0), file.canvas);
    file.bitstream
        = std::string_view(reinterpret_cast<const char*>(frame.fragment.bytes), frame.fragment.size);
    WebPDemuxReleaseIterator(&frame);
    if (!QRect(QPoint(0, 0), file.canvas).contains(file.frame))
        FailInvalid();
    return file;
}

QColorSpace ColourSpaceOf(const WebPFile& file)
{
    if (!(WebPDemuxGetI(file.demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return {};
    WebPChunkIterator chunk;
    QColorSpace colours;
    if (WebPDemuxGetChunk(file.demux.get(), "ICCP", 1, &chunk))
        colours = ColourSpaceOfProfile(
            std::string_view(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    return colours;
}

const char* StatusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
        return "suspended";
    case VP8_STATUS_USER_ABORT:
        return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "not enough data";
    case VP8_STATUS_OK:
        break;
    }
    return "ok";
}

// Decodes the frame's bitstream at size into image, whose pixels libwebp writes itself.
void DecodeFrame(std::string_view bitstream, QSize frameSize, QImage& image)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw EInvalidGraphic(
            TranslatedText("Pictures", "WebP images cannot be read: the library does not match its headers"));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bitstream.data());
    VP8StatusCode status = WebPGetFeatures(data, bitstream.size(), &config.input);
    if (status == VP8_STATUS_OK) {
        if (QSize(config.input.width, config.input.height) != frameSize)
            RaiseCorrupt(
                kName, TranslatedText("Pictures", "the frame's bitstream is not of the frame's size"));
        config.options.use_threads = 0;
        if (image.size() != frameSize) {
            config.options.use_scaling = 1;
            config.options.scaled_width = image.width();
            config.options.scaled_height = image.height();
        }
        // Not premultiplied by libwebp, which rounds otherwise than the rest of the program.
        config.output.colorspace = MODE_BGRA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
        config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
        status = WebPDecode(data, bitstream.size(), &config);
        WebPFreeDecBuffer(&config.output);
    }
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        RaiseTruncated(kName);
    CodecMessages messages(CodecLibrary::Libwebp);
    if (status != VP8_STATUS_OK)
        messages.Take(MessageLevel::Error, StatusText(status));
    messages.RaiseIfDamaged(kName);
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        image.reinterpretAsFormat(QImage::Format_ARGB32);
        image.convertTo(QImage::Format_ARGB32_Premultiplied); // in place
    }
}

// The part of a reduced canvas a frame covers.
QRect ScaledFrame(const QRect& frame, QSize canvas, QSize output)
{
    const auto scale = [](int value, int from, int to) {
        return static_cast<int>((static_cast<long long>(value) * to + from / 2) / from);
    };
    const int left = scale(frame.left(), canvas.width(), output.width());
    const int top = scale(frame.top(), canvas.height(), output.height());
    const int right = std::max(left + 1, scale(frame.left() + frame.width(), canvas.width(), output.width()));
    const int bottom
        = std::max(top + 1, scale(frame.top() + frame.height(), canvas.height(), output.height()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage NewImage(QSize size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources(Filled(TranslatedText("Pictures", "Not enough memory for a picture %1"),
            { SizeText(size.width(), size.height()) }));
    return image;
}

} // namespace

// Whether a still picture's bitstream is lossy: libwebp then decodes it a few rows at a time.
bool IsLossy(std::string_view bitstream)
{
    WebPBitstreamFeatures features;
    return WebPGetFeatures(
               reinterpret_cast<const std::uint8_t*>(bitstream.data()), bitstream.size(), &features)
        == VP8_STATUS_OK
        && features.format == 1;
}

RasterInfo ReadWebPInfo(std::string_view bytes)
{
    // A still picture's features are in its first bytes, so the head of a file tells them.
    WebPBitstreamFeatures features;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP"
        && WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features)
            == VP8_STATUS_OK
        && !features.has_animation && features.format != 0) {
        CheckImageSize(kName, features.width, features.height, kMaxDecodedPixels);
        return { features.width, features.height, features.has_alpha != 0, features.format != 1 };
    }
    const WebPFile file = Open(bytes);
    return { file.canvas.width(), file.canvas.height(), file.alpha, !IsLossy(file.bitstream) };
}

std::size_t WebPPeakBytes(const RasterInfo& info, QSize output)
{
    const std::size_t width = static_cast<std::size_t>(info.width);
    const std::size_t pixels = width * static_cast<std::size_t>(info.height);
    const std::size_t result
        = static_cast<std::size_t>(output.width()) * static_cast<std::size_t>(output.height()) * 4;
    // The result, a frame smaller than the canvas decoded apart, libwebp's own (the whole picture
    // for a lossless one; a lossy one's alpha plane), the ICC profile's copy.
    const std::size_t held = info.decodedWhole ? pixels * kLosslessBytesPerPixel : info.hasAlpha ? pixels : 0;
    return 2 * result + held + width * kCacheRows * 4 + kLibraryBytes + kMaxProfileBytes;
}

QImage DecodeWebP(std::string_view bytes, int minWidth, int minHeight)
{
    switch (CheckWebPChunks(bytes)) {
    case Completeness::Truncated:
        RaiseTruncated(kName);
    case Completeness::Malformed:
        FailInvalid();
    case Completeness::Complete:
        break;
    }
    const WebPFile file = Open(bytes);
    const RasterInfo info { file.canvas.width(), file.canvas.height(), file.alpha, !IsLossy(file.bitstream) };
    const QSize output = ReducedSize(file.canvas, minWidth, minHeight);
    CheckDecodeFits(kName, WebPPeakBytes(info, output), info);
    QImage image;
    if (file.frame == QRect(QPoint(0, 0), file.canvas)) {
        image = NewImage(output, file.alpha);
        DecodeFrame(file.bitstream, file.frame.size(), image);
    } else {
        const QRect placed = ScaledFrame(file.frame, file.canvas, output);
        QImage frame = NewImage(placed.size(), true);
        DecodeFrame(file.bitstream, file.frame.size(), frame);
        image = NewImage(output, true);
        image.fill(Qt::transparent);
        QPainter(&image).drawImage(placed.topLeft(), frame);
    }
    const QColorSpace colours = ColourSpaceOf(file);
    if (colours.isValid())
        image.setColorSpace(colours);
    return image;
}

} // namespace platform::codecs
