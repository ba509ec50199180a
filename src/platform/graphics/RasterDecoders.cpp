#include "RasterDecoders_p.h"

#include "ReducedDecode_p.h"

namespace platform {

namespace {

using codecs::RasterFormat;

template <RasterFormat F> QSize Size(std::string_view bytes)
{
    const codecs::RasterInfo info = codecs::ReadRasterInfo(bytes, F);
    return { info.width, info.height };
}

template <RasterFormat F> QImage Decode(std::string_view bytes, int minWidth, int minHeight)
{
    return codecs::DecodeReduced(bytes, F, minWidth, minHeight);
}

template <RasterFormat F>
long long PeakBytes(std::string_view head, long long fileSize, int minWidth, int minHeight)
{
    try {
        return static_cast<long long>(
            codecs::ReducedDecodePeakBytes(codecs::ReadRasterInfo(head, F), F, minWidth, minHeight));
    } catch (const EInvalidGraphic&) {
        // A whole file that does not show fails before its decode takes anything; a head that
        // does not tell (a HEIF's boxes or a TIFF's directory may need more) asks for the file.
        return static_cast<long long>(head.size()) < fileSize ? kPeakNeedsWholeFile : 0;
    }
}

// Without an embedded thumbnail, the reduced decode serves both.
template <RasterFormat F> constexpr TRasterDecoders kReduced { Size<F>, Decode<F>, Decode<F>, PeakBytes<F> };

} // namespace

bool Built(TCodecFormat Format)
{
    switch (Format) {
    case cfHeif:
        return codecs::RasterFormatBuilt(RasterFormat::Heif);
    case cfJxl:
        return codecs::RasterFormatBuilt(RasterFormat::Jxl);
    case cfRaw:
#if defined(MINIATURAS_HAVE_RAW)
        return true;
#else
        return false;
#endif
    default:
        return true;
    }
}

const TRasterDecoders& DecodersOf(TCodecFormat Format)
{
    switch (Format) {
    case cfPng:
        return kReduced<RasterFormat::Png>;
    case cfGif:
        return kReduced<RasterFormat::Gif>;
    case cfWebP:
        return kReduced<RasterFormat::WebP>;
    case cfTiff:
        return kReduced<RasterFormat::Tiff>;
    case cfBmp:
        return kReduced<RasterFormat::Bmp>;
    case cfIco:
        return kReduced<RasterFormat::Ico>;
    case cfHeif:
        return kReduced<RasterFormat::Heif>;
    case cfJxl:
        return kReduced<RasterFormat::Jxl>;
    case cfRaw:
        return RawDecoders();
    case cfJpeg:
        break;
    }
    return JpegDecoders();
}

} // namespace platform
