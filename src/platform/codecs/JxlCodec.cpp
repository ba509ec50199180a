#include "JxlCodec_p.h"

#include "CodecMessages_p.h"
#include "DecodedImage_p.h"
#include "ImageHeaderFields_p.h"
#include "Orientation_p.h"
#include "Translation_p.h"

#include <jxl/decode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::codecs {

namespace {

constexpr const char* kName = "JPEG XL";

// libjxl's frame buffers per pixel, its RGBA output included, as measured: about 7 for VarDCT,
// 15 for lossless, 37 for lossy colour with alpha; with a margin.
constexpr std::size_t kOpaqueBytesPerPixel = 20;
constexpr std::size_t kAlphaBytesPerPixel = 48;
// Its tables and state, whatever the size.
constexpr std::size_t kLibjxlFixedBytes = 16 * 1024 * 1024;

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderDeleter>;

[[noreturn]] void FailInvalid()
{
    RaiseInvalid(kName);
}

// What a decode reads of the file at once; libjxl keeps what it has not used, and is given it again
// with the next chunk.
constexpr std::size_t kChunkBytes = 256 * 1024;

// The decoder over the file as it is read, with the picture left as stored. The input is never
// closed: libjxl 0.7 prints a message when a closed input falls short, where an open one is just
// reported as wanting more.
class Session {
public:
    Session(ByteSource& source, int events)
        : FSource(source)
    {
        const std::string head = source.Head(16);
        if (JxlSignatureCheck(reinterpret_cast<const std::uint8_t*>(head.data()), head.size())
            < JXL_SIG_CODESTREAM)
            FailInvalid();
        FDecoder.reset(JxlDecoderCreate(nullptr));
        if (!FDecoder)
            RaiseOutOfMemory(kName);
        if (JxlDecoderSubscribeEvents(FDecoder.get(), events) != JXL_DEC_SUCCESS
            || JxlDecoderSetKeepOrientation(FDecoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS || !Feed())
            FailInvalid();
    }

    JxlDecoder* Get() const { return FDecoder.get(); }

    // The next event; wanting more once the file is read means it was cut short.
    JxlDecoderStatus Next()
    {
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(FDecoder.get());
            if (status == JXL_DEC_ERROR)
                throw EInvalidGraphic(
                    Filled(TranslatedText("Pictures", "%1 image is invalid or damaged"), { kName }));
            if (status != JXL_DEC_NEED_MORE_INPUT)
                return status;
            if (!Feed())
                RaiseTruncated(kName);
        }
    }

private:
    // What libjxl left of the input, then the file's next chunk; false when the file has no more.
    bool Feed()
    {
        const std::size_t left = FInput.empty() ? 0 : JxlDecoderReleaseInput(FDecoder.get());
        FInput.erase(FInput.begin(), FInput.end() - static_cast<std::ptrdiff_t>(left));
        const std::size_t kept = FInput.size();
        FInput.resize(kept + kChunkBytes);
        FInput.resize(kept + FSource.Read(FInput.data() + kept, kChunkBytes));
        if (FInput.size() == kept)
            return false;
        return JxlDecoderSetInput(FDecoder.get(), FInput.data(), FInput.size()) == JXL_DEC_SUCCESS;
    }

    ByteSource& FSource;
    Decoder FDecoder;
    std::vector<std::uint8_t> FInput;
};

// The header, its stored size checked against the limits.
JxlBasicInfo ReadBasicInfo(Session& session)
{
    while (session.Next() != JXL_DEC_BASIC_INFO) { }
    JxlBasicInfo basic {};
    if (JxlDecoderGetBasicInfo(session.Get(), &basic) != JXL_DEC_SUCCESS)
        FailInvalid();
    CheckImageSize(kName, basic.xsize, basic.ysize, kMaxDecodedPixels);
    return basic;
}

int OrientationOf(const JxlBasicInfo& basic)
{
    return static_cast<int>(basic.orientation); // numbered as EXIF's
}

std::string IccProfileOf(JxlDecoder* decoder)
{
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
        != JXL_DEC_SUCCESS)
        return {};
    std::string profile(size, '\0');
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
            reinterpret_cast<std::uint8_t*>(profile.data()), profile.size())
        != JXL_DEC_SUCCESS)
        return {};
    return profile;
}

} // namespace

RasterInfo ReadJxlInfo(ByteSource& source)
{
    Session session(source, JXL_DEC_BASIC_INFO);
    const JxlBasicInfo basic = ReadBasicInfo(session);
    const bool turned = SwapsAxes(OrientationOf(basic));
    return { static_cast<int>(turned ? basic.ysize : basic.xsize),
        static_cast<int>(turned ? basic.xsize : basic.ysize), basic.alpha_bits > 0 };
}

std::size_t JxlPeakBytes(const RasterInfo& info, int minWidth, int minHeight)
{
    const QSize reduced = ReducedSize(QSize(info.width, info.height), minWidth, minHeight);
    const std::size_t pixels = static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
    // The scaled picture, its conversion and its turned copy.
    const std::size_t shown = 3 * 4 * static_cast<std::size_t>(reduced.width()) * reduced.height();
    return kLibjxlFixedBytes + pixels * (info.hasAlpha ? kAlphaBytesPerPixel : kOpaqueBytesPerPixel) + shown;
}

QImage DecodeJxlReduced(ByteSource& source, int minWidth, int minHeight)
{
    Session session(source, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    JxlDecoder* const jxl = session.Get();
    const JxlBasicInfo basic = ReadBasicInfo(session);
    const QSize stored(static_cast<int>(basic.xsize), static_cast<int>(basic.ysize));
    const int orientation = OrientationOf(basic);
    // The request in the stored picture's terms.
    const bool turned = SwapsAxes(orientation);
    const QSize shown = ReducedSize(stored, turned ? minHeight : minWidth, turned ? minWidth : minHeight);
    const Alpha alpha = basic.alpha_bits == 0 ? Alpha::None
        : basic.alpha_premultiplied           ? Alpha::Premultiplied
                                              : Alpha::Straight;
    const JxlPixelFormat format { 4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0 };
    std::vector<std::uint8_t> pixels;
    std::string icc;
    for (;;) {
        switch (session.Next()) {
        case JXL_DEC_COLOR_ENCODING:
            icc = IccProfileOf(jxl);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(jxl, &format, &size) != JXL_DEC_SUCCESS
                || size != static_cast<std::size_t>(stored.width()) * stored.height() * 4)
                FailInvalid();
            pixels.resize(size);
            if (JxlDecoderSetImageOutBuffer(jxl, &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
                FailInvalid();
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is all that is shown.
            QImage image = Upright(
                ScaledFromRgba(pixels.data(), stored, stored.width() * 4, alpha, shown), orientation);
            AttachIccProfile(image, icc);
            return image;
        }
        case JXL_DEC_SUCCESS:
            throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 image has no frame"), { kName }));
        default:
            break;
        }
    }
}

} // namespace platform::codecs
