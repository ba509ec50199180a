// WebP through libwebp: the first frame decoded by libwebp's own scaling straight into the
// result; the ICC profile from the container. A still lossy picture is given to libwebp's
// incremental decoder a chunk at a time, which lets go of what it has decoded; a lossless one or
// an animation is read whole, as libwebp holds it whole.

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
#include <optional>
#include <vector>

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
// What a streamed decode reads of the file at once, and how far a head tells a still picture.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kHeadBytes = 64 * 1024;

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

[[noreturn]] void FailMismatchedLibrary()
{
    throw EInvalidGraphic(
        TranslatedText("Pictures", "WebP images cannot be read: the library does not match its headers"));
}

// The decode of a bitstream of frameSize (its features in config) into image, whose pixels
// libwebp writes itself.
void ConfigureOutput(WebPDecoderConfig& config, QSize frameSize, QImage& image)
{
    if (QSize(config.input.width, config.input.height) != frameSize)
        RaiseCorrupt(kName, TranslatedText("Pictures", "the frame's bitstream is not of the frame's size"));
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
}

// Raises what a decode's status means; premultiplies what it gave otherwise.
void Finish(VP8StatusCode status, QImage& image)
{
    if (status == VP8_STATUS_NOT_ENOUGH_DATA || status == VP8_STATUS_SUSPENDED)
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

// Decodes the frame's bitstream at size into image.
void DecodeFrame(std::string_view bitstream, QSize frameSize, QImage& image)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        FailMismatchedLibrary();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bitstream.data());
    VP8StatusCode status = WebPGetFeatures(data, bitstream.size(), &config.input);
    if (status == VP8_STATUS_OK) {
        ConfigureOutput(config, frameSize, image);
        status = WebPDecode(data, bitstream.size(), &config);
        WebPFreeDecBuffer(&config.output);
    }
    Finish(status, image);
}

// Decodes a still lossy picture, the whole file given to libwebp a chunk at a time.
void DecodeStreamed(ByteSource& source, const WebPBitstreamFeatures& features, QImage& image)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        FailMismatchedLibrary();
    config.input = features;
    ConfigureOutput(config, QSize(features.width, features.height), image);
    const std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)> decoder(
        WebPIDecode(nullptr, 0, &config), WebPIDelete);
    if (!decoder)
        RaiseOutOfMemory(kName);
    std::vector<std::uint8_t> chunk(kChunkBytes);
    source.Seek(0);
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (status == VP8_STATUS_SUSPENDED) {
        const std::size_t got = source.Read(chunk.data(), chunk.size());
        if (got == 0)
            break;
        status = WebPIAppend(decoder.get(), chunk.data(), got);
    }
    WebPFreeDecBuffer(&config.output);
    Finish(status, image);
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

namespace {

// What a file's first bytes tell of its picture: its canvas, and for a still one its bitstream.
std::optional<WebPBitstreamFeatures> FeaturesOf(std::string_view head)
{
    WebPBitstreamFeatures features;
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP"
        && WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), &features)
            == VP8_STATUS_OK) {
        CheckImageSize(kName, features.width, features.height, kMaxDecodedPixels);
        return features;
    }
    return std::nullopt;
}

bool Streamed(const WebPBitstreamFeatures& features)
{
    return !features.has_animation && features.format == 1;
}

} // namespace

RasterInfo ReadWebPInfo(ByteSource& source)
{
    if (const auto features = FeaturesOf(source.Head(kHeadBytes))) {
        // An animation's first frame may be of either kind, with or without alpha.
        RasterInfo info { features->width, features->height, features->has_alpha != 0, !Streamed(*features) };
        // A streamed picture's compressed alpha plane is held while it decodes.
        info.heldBytes
            = Streamed(*features) && !features->has_alpha ? 0 : static_cast<std::size_t>(source.Size());
        return info;
    }
    std::string storage;
    const WebPFile file = Open(source.Whole(storage));
    RasterInfo info { file.canvas.width(), file.canvas.height(), file.alpha, !IsLossy(file.bitstream) };
    info.heldBytes = static_cast<std::size_t>(source.Size());
    return info;
}

std::size_t WebPPeakBytes(const RasterInfo& info, QSize output)
{
    const std::size_t width = static_cast<std::size_t>(info.width);
    const std::size_t pixels = width * static_cast<std::size_t>(info.height);
    const std::size_t result
        = static_cast<std::size_t>(output.width()) * static_cast<std::size_t>(output.height()) * 4;
    // The result, a frame smaller than the canvas decoded apart, libwebp's own (the whole picture
    // for a lossless one; a lossy one's alpha plane), the ICC profile's copy, what of the file the
    // decode holds.
    const std::size_t held = info.decodedWhole ? pixels * kLosslessBytesPerPixel : info.hasAlpha ? pixels : 0;
    return 2 * result + held + width * kCacheRows * 4 + kLibraryBytes + kMaxProfileBytes + kChunkBytes
        + info.heldBytes;
}

QImage DecodeWebP(ByteSource& source, int minWidth, int minHeight)
{
    long long profileAt = -1;
    std::uint64_t profileLength = 0;
    const auto seen = [&](std::string_view type, std::uint64_t at, std::uint64_t length) {
        if (type == "ICCP" && profileAt < 0) {
            profileAt = static_cast<long long>(at);
            profileLength = length;
        }
    };
    switch (CheckWebPChunks(source, seen)) {
    case Completeness::Truncated:
        RaiseTruncated(kName);
    case Completeness::Malformed:
        FailInvalid();
    case Completeness::Complete:
        break;
    }
    const std::optional<WebPBitstreamFeatures> features = FeaturesOf(source.Head(kHeadBytes));
    if (features && Streamed(*features)) {
        const QSize canvas(features->width, features->height);
        const RasterInfo info { canvas.width(), canvas.height(), features->has_alpha != 0, false };
        const QSize output = ReducedSize(canvas, minWidth, minHeight);
        CheckDecodeFits(kName, WebPPeakBytes(info, output), info);
        QImage image = NewImage(output, info.hasAlpha);
        DecodeStreamed(source, *features, image);
        // A profile larger than any is left out, as one that does not parse.
        if (profileAt >= 0 && profileLength <= kMaxProfileBytes) {
            std::string profile(static_cast<std::size_t>(profileLength), '\0');
            source.Seek(profileAt);
            profile.resize(source.Read(profile.data(), profile.size()));
            if (const QColorSpace colours = ColourSpaceOfProfile(profile); colours.isValid())
                image.setColorSpace(colours);
        }
        return image;
    }
    std::string storage;
    const WebPFile file = Open(source.Whole(storage));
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
