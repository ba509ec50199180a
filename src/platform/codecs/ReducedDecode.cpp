// Each raster format's reduced decoder, chosen by format.

#include "ReducedDecode_p.h"

#include "BoxScaler_p.h"
#include "ImageHeaderFields_p.h"
#include "RasterCodecs_p.h"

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

const RasterDecoder& DecoderOf(RasterFormat format)
{
    static const RasterDecoder decoders[] = {
        { "PNG", ReadPngInfo, PngPeakBytes, DecodePng },
        { "GIF", ReadGifInfo, GifPeakBytes, DecodeGif },
        { "WebP", ReadWebPInfo, WebPPeakBytes, DecodeWebP },
        { "TIFF", ReadTiffInfo, TiffPeakBytes, DecodeTiff },
        { "BMP", ReadBmpInfo, BmpPeakBytes, DecodeBmpReduced },
        { "ICO", ReadIcoInfo, IcoPeakBytes, DecodeIcoReduced },
        { "HEIF", nullptr, nullptr, nullptr },
        { "Camera raw", nullptr, nullptr, nullptr },
        { "JPEG XL", nullptr, nullptr, nullptr },
    };
    const RasterDecoder& decoder = decoders[static_cast<int>(format)];
    if (!decoder.decode)
        throw EInvalidGraphic(String(decoder.name) + " images are not supported in this build");
    return decoder;
}

} // namespace

void CheckDecodeFits(std::string_view format, std::size_t peakBytes, const RasterInfo& info)
{
    if (peakBytes > kMaxDecodeBytes)
        throw EInvalidGraphic(
            String(format) + " image too large to decode " + SizeText(info.width, info.height));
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
