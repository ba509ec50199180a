// Each raster format's reduced decoder, chosen by format.

#include "ReducedDecode_p.h"

#include "BoxScaler_p.h"
#include "CodecMessages_p.h"
#include "ImageHeaderFields_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <algorithm>
#include <array>

#if defined(MINIATURAS_HAVE_HEIF)
#include "HeifCodec_p.h"
#endif
#if defined(MINIATURAS_HAVE_JXL)
#include "JxlCodec_p.h"
#endif

namespace platform::codecs {

namespace {

using namespace std::string_view_literals;

// Room for the largest picture handed back (kMaxDecodedPixels at 32 bits) and the rows of its decode.
constexpr std::size_t kMaxDecodeBytes = (256 + 16) * std::size_t { 1024 * 1024 };

struct RasterDecoder {
    const char* name;
    RasterInfo (*readInfo)(ByteSource&);
    std::size_t (*peakBytes)(const RasterInfo&, QSize);
    QImage (*decode)(ByteSource&, int, int);
    // The first bytes every picture of the format has, one of these; '?' stands for any byte.
    std::array<std::string_view, 4> signatures;
};

// A format whose library reads its file from memory gets it whole.
template <RasterInfo (*Read)(std::string_view)> RasterInfo ReadWhole(ByteSource& source)
{
    std::string storage;
    return Read(source.Whole(storage));
}

template <QImage (*Decode)(std::string_view, int, int)>
QImage DecodeWhole(ByteSource& source, int minWidth, int minHeight)
{
    std::string storage;
    return Decode(source.Whole(storage), minWidth, minHeight);
}

bool SignatureMatches(std::string_view head, std::string_view signature)
{
    for (std::size_t at = 0; at < std::min(head.size(), signature.size()); ++at)
        if (signature[at] != '?' && signature[at] != head[at])
            return false;
    return true;
}

// The formats whose peak is told by the size asked for rather than the size made.
template <std::size_t (*Peak)(const RasterInfo&, int, int)>
[[maybe_unused]] std::size_t PeakAtOutput(const RasterInfo& info, QSize output)
{
    return Peak(info, output.width(), output.height());
}

// The format's decoder; one this build lacks raises, unless Raise is false.
const RasterDecoder& DecoderOf(RasterFormat format, bool Raise = true)
{
    static const RasterDecoder decoders[] = {
        { "PNG", ReadPngInfo, PngPeakBytes, DecodePng, { "\x89PNG\r\n\x1a\n" } },
        { "GIF", ReadGifInfo, GifPeakBytes, DecodeGif, { "GIF87a", "GIF89a" } },
        { "WebP", ReadWebPInfo, WebPPeakBytes, DecodeWebP, { "RIFF????WEBP" } },
        { "TIFF", ReadTiffInfo, TiffPeakBytes, DecodeTiff, { "II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv } },
        { "BMP", ReadBmpInfo, BmpPeakBytes, DecodeBmpReduced, { "BM" } },
        { "ICO", ReadWhole<ReadIcoInfo>, IcoPeakBytes, DecodeWhole<DecodeIcoReduced>,
            { "\0\0\1\0"sv, "\0\0\2\0"sv } },
#if defined(MINIATURAS_HAVE_HEIF)
        { "HEIF", ReadWhole<ReadHeifInfo>, PeakAtOutput<HeifPeakBytes>, DecodeWhole<DecodeHeifReduced>,
            { "????ftyp" } },
#else
        { "HEIF", nullptr, nullptr, nullptr, {} },
#endif
#if defined(MINIATURAS_HAVE_JXL)
        { "JPEG XL", ReadJxlInfo, PeakAtOutput<JxlPeakBytes>, DecodeJxlReduced,
            { "\xFF\x0A"sv, "\0\0\0\x0CJXL \r\n\x87\n"sv } },
#else
        { "JPEG XL", nullptr, nullptr, nullptr, {} },
#endif
    };
    const RasterDecoder& decoder = decoders[static_cast<int>(format)];
    if (!decoder.decode && Raise)
        throw EInvalidGraphic(Filled(
            TranslatedText("Pictures", "%1 images are not supported in this build"), { decoder.name }));
    return decoder;
}

} // namespace

bool RasterFormatBuilt(RasterFormat format)
{
    return DecoderOf(format, false).decode != nullptr;
}

void CheckDecodeFits(std::string_view format, std::size_t peakBytes, const RasterInfo& info)
{
    if (peakBytes > kMaxDecodeBytes)
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 image too large to decode %2"),
            { String(format), SizeText(info.width, info.height) }));
}

bool HeadMatches(std::string_view head, RasterFormat format)
{
    const auto& signatures = DecoderOf(format).signatures;
    return std::any_of(signatures.begin(), signatures.end(),
        [&](std::string_view signature) { return !signature.empty() && SignatureMatches(head, signature); });
}

namespace {

// Refuses at once a file that is no picture of the format, before a decoder reads any more of it.
const RasterDecoder& DecoderFor(ByteSource& source, RasterFormat format)
{
    const RasterDecoder& decoder = DecoderOf(format);
    if (!HeadMatches(source.Head(kSignatureLength), format))
        RaiseInvalid(decoder.name);
    return decoder;
}

} // namespace

RasterInfo ReadRasterInfo(ByteSource& source, RasterFormat format)
{
    return DecoderFor(source, format).readInfo(source);
}

RasterInfo ReadRasterInfo(std::string_view bytes, RasterFormat format)
{
    MemorySource source(bytes);
    return ReadRasterInfo(source, format);
}

std::size_t ReducedDecodePeakBytes(const RasterInfo& Info, RasterFormat format, int minWidth, int minHeight)
{
    return DecoderOf(format).peakBytes(
        Info, ReducedSize(QSize(Info.width, Info.height), minWidth, minHeight));
}

QImage DecodeReduced(ByteSource& source, RasterFormat format, int minWidth, int minHeight)
{
    return DecoderFor(source, format).decode(source, minWidth, minHeight);
}

QImage DecodeReduced(std::string_view bytes, RasterFormat format, int minWidth, int minHeight)
{
    MemorySource source(bytes);
    return DecodeReduced(source, format, minWidth, minHeight);
}

} // namespace platform::codecs
