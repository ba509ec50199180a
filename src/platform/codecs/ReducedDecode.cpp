// Each raster format's reduced decoder, chosen by format.

#include "ReducedDecode_p.h"

#include "BoxScaler_p.h"
#include "ImageHeaderFields_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#if defined(MINIATURAS_HAVE_HEIF)
#include "HeifCodec_p.h"
#endif
#if defined(MINIATURAS_HAVE_JXL)
#include "JxlCodec_p.h"
#endif

namespace platform::codecs {

namespace {

// Room for the largest picture handed back (kMaxDecodedPixels at 32 bits) and the rows of its decode.
constexpr std::size_t kMaxDecodeBytes = (256 + 16) * std::size_t { 1024 * 1024 };

struct RasterDecoder {
    const char* name;
    RasterInfo (*readInfo)(std::string_view);
    std::size_t (*peakBytes)(const RasterInfo&, QSize);
    QImage (*decode)(std::string_view, int, int);
};

// The formats whose peak is told by the size asked for rather than the size made.
template <std::size_t (*Peak)(const RasterInfo&, int, int)>
[[maybe_unused]] std::size_t PeakAtOutput(const RasterInfo& info, QSize output)
{
    return Peak(info, output.width(), output.height());
}

// The format's decoder; one this build lacks raises, unless Raise is false.
const RasterDecoder& DecoderOf(RasterFormat format, bool Raise = true)
{
    static const RasterDecoder decoders[]
        = { { "PNG", ReadPngInfo, PngPeakBytes, DecodePng },
              { "GIF", ReadGifInfo, GifPeakBytes, DecodeGif },
              { "WebP", ReadWebPInfo, WebPPeakBytes, DecodeWebP },
              { "TIFF", ReadTiffInfo, TiffPeakBytes, DecodeTiff },
              { "BMP", ReadBmpInfo, BmpPeakBytes, DecodeBmpReduced },
              { "ICO", ReadIcoInfo, IcoPeakBytes, DecodeIcoReduced },
#if defined(MINIATURAS_HAVE_HEIF)
              { "HEIF", ReadHeifInfo, PeakAtOutput<HeifPeakBytes>, DecodeHeifReduced },
#else
              { "HEIF", nullptr, nullptr, nullptr },
#endif
#if defined(MINIATURAS_HAVE_JXL)
              { "JPEG XL", ReadJxlInfo, PeakAtOutput<JxlPeakBytes>, DecodeJxlReduced },
#else
              { "JPEG XL", nullptr, nullptr, nullptr },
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

RasterInfo ReadRasterInfo(std::string_view bytes, RasterFormat format)
{
    return DecoderOf(format).readInfo(bytes);
}

std::size_t ReducedDecodePeakBytes(const RasterInfo& Info, RasterFormat format, int minWidth, int minHeight)
{
    return DecoderOf(format).peakBytes(
        Info, ReducedSize(QSize(Info.width, Info.height), minWidth, minHeight));
}

QImage DecodeReduced(std::string_view bytes, RasterFormat format, int minWidth, int minHeight)
{
    return DecoderOf(format).decode(bytes, minWidth, minHeight);
}

} // namespace platform::codecs
