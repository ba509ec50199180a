#include "RasterDecoders_p.h"

#include "ReducedDecode_p.h"

namespace platform {

namespace {

using codecs::RasterFormat;

// How far a file is read, in turn, to learn what its decode takes.
constexpr std::size_t kHeadSizes[] = { 64 * 1024, 1024 * 1024, 32 * 1024 * 1024 };

template <RasterFormat F> QSize Size(codecs::ByteSource& source)
{
    const codecs::RasterInfo info = codecs::ReadRasterInfo(source, F);
    return { info.width, info.height };
}

template <RasterFormat F> QImage Decode(codecs::ByteSource& source, int minWidth, int minHeight)
{
    return codecs::DecodeReduced(source, F, minWidth, minHeight);
}

template <RasterFormat F> bool HeadMatches(std::string_view head)
{
    return codecs::HeadMatches(head, F);
}

template <RasterFormat F>
long long PeakBytes(codecs::ByteSource& source, std::string_view head, int minWidth, int minHeight)
{
    try {
        if (codecs::RasterFormatStreamed(F))
            return static_cast<long long>(
                codecs::ReducedDecodePeakBytes(codecs::ReadRasterInfo(source, F), F, minWidth, minHeight));
        codecs::MemorySource start(head, source.Size());
        return static_cast<long long>(
            codecs::ReducedDecodePeakBytes(codecs::ReadRasterInfo(start, F), F, minWidth, minHeight));
    } catch (const EInvalidGraphic&) {
        // A whole file that does not show fails before its decode takes anything; a head that
        // does not tell (a HEIF's boxes may need more) asks for more of the file.
        return !codecs::RasterFormatStreamed(F) && static_cast<long long>(head.size()) < source.Size()
            ? kPeakNeedsWholeFile
            : 0;
    }
}

// Without an embedded thumbnail, the reduced decode serves both.
template <RasterFormat F>
constexpr TRasterDecoders kReduced { Size<F>, Decode<F>, Decode<F>, PeakBytes<F>, HeadMatches<F>,
    codecs::RasterFormatStreamed(F) };

} // namespace

long long DecodeNeed(codecs::ByteSource& source, const TRasterDecoders& decoders, int minWidth, int minHeight)
{
    const long long size = source.Size();
    // A head that does not tell (a HEIF's boxes, a PNG's long text chunks) is read further.
    long long peak = kPeakNeedsWholeFile;
    for (const std::size_t length : kHeadSizes) {
        // A streamed format's own reads take what its need asks for: its head only shows the
        // signature, and a longer one would be read for nothing.
        const std::string head = source.Head(decoders.streamed ? codecs::kSignatureLength : length);
        if (!decoders.headMatches(head))
            return 0;
        peak = decoders.peakBytes(source, head, minWidth, minHeight);
        if (peak != kPeakNeedsWholeFile || static_cast<long long>(head.size()) >= size)
            break;
    }
    // Still untold: a guess, as pictures rarely compress their pixels below a sixteenth.
    if (peak == kPeakNeedsWholeFile)
        peak = size * 16;
    return (decoders.streamed ? 0 : size) + peak;
}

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
