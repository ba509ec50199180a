// TIFF through libtiff, reading the file as it asks: the first page, or a reduced-resolution page
// of it that is large enough, read strip by strip or tile by tile (a huge strip line by line) into
// the box scaler, then turned upright. Bytes in memory are mapped for libtiff; a file is read as
// libtiff asks, a strip at a time.

#include "BoxScaler_p.h"
#include "CodecMessages_p.h"
#include "IccProfile_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
#include "Orientation_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <QColorSpace>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <tiffio.h>

namespace platform::codecs {

namespace {

constexpr std::string_view kName = "TIFF";
// A strip or tile decoded at once, with its 32-bit pixels; a larger strip is read line by line.
constexpr std::size_t kMaxBandBytes = 4 * 1024 * 1024;
constexpr std::uint32_t kMaxTileRows = 1024;
// Any one buffer libtiff allocates (an ICC profile, a tag's values).
constexpr tmsize_t kMaxLibraryAllocation = 4 * 1024 * 1024;
constexpr std::size_t kLibraryBytes = 1024 * 1024;
// Directories looked through for a reduced-resolution page.
constexpr int kMaxPagesSearched = 64;

struct TiffInput {
    ByteSource* source = nullptr;
    // Set for data in memory, which libtiff then reads in place.
    std::string_view mapped;
    toff_t at = 0;
    CodecMessages messages { CodecLibrary::Libtiff };
};

TiffInput& InputOf(thandle_t handle)
{
    return *static_cast<TiffInput*>(handle);
}

tsize_t ReadInput(thandle_t handle, tdata_t data, tsize_t size)
{
    TiffInput& input = InputOf(handle);
    if (input.at >= static_cast<toff_t>(input.source->Size()) || size <= 0)
        return 0;
    input.source->Seek(static_cast<long long>(input.at));
    const std::size_t count = input.source->Read(data, static_cast<std::size_t>(size));
    input.at += count;
    return static_cast<tsize_t>(count);
}

tsize_t WriteNothing(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t SeekInput(thandle_t handle, toff_t offset, int whence)
{
    TiffInput& input = InputOf(handle);
    const toff_t base = whence == SEEK_CUR ? input.at
        : whence == SEEK_END               ? static_cast<toff_t>(input.source->Size())
                                           : 0;
    input.at = base + offset;
    return input.at;
}

int CloseNothing(thandle_t)
{
    return 0;
}

toff_t InputSize(thandle_t handle)
{
    return static_cast<toff_t>(InputOf(handle).source->Size());
}

int MapInput(thandle_t handle, tdata_t* base, toff_t* size)
{
    TiffInput& input = InputOf(handle);
    if (input.mapped.empty())
        return 0;
    *base = const_cast<char*>(input.mapped.data());
    *size = input.mapped.size();
    return 1;
}

void UnmapNothing(thandle_t, tdata_t, toff_t) { }

int Report(void* user, MessageLevel level, const char* module, const char* format, va_list arguments)
{
    char text[512];
    const int length = module ? std::snprintf(text, sizeof text, "%s: ", module) : 0;
    std::vsnprintf(text + std::max(length, 0), sizeof text - static_cast<std::size_t>(std::max(length, 0)),
        format, arguments);
    static_cast<TiffInput*>(user)->messages.Take(level, text);
    return 1; // handled: libtiff's process-wide handlers, which print, are not called
}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    return Report(user, MessageLevel::Error, module, format, arguments);
}

int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    return Report(user, MessageLevel::Warning, module, format, arguments);
}

// An open TIFF whose messages go to this decode's own handler.
class TiffFile {
public:
    explicit TiffFile(ByteSource& source)
    {
        FInput.source = &source;
        if (source.InMemory())
            FInput.mapped = source.Whole(FNoCopy);
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &FInput);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &FInput);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
        FTiff = TIFFClientOpenExt("TIFF", FInput.mapped.empty() ? "rm" : "r", &FInput, ReadInput,
            WriteNothing, SeekInput, CloseNothing, InputSize, MapInput, UnmapNothing, options);
        TIFFOpenOptionsFree(options);
        if (!FTiff) {
            FInput.messages.RaiseIfDamaged(kName);
            RaiseInvalid(kName);
        }
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    ~TiffFile() { TIFFClose(FTiff); }

    TIFF* Tiff() const { return FTiff; }
    const CodecMessages& Messages() const { return FInput.messages; }

private:
    std::string FNoCopy; // what a source in memory is never copied into
    TiffInput FInput;
    TIFF* FTiff = nullptr;
};

struct Page {
    QSize size; // as stored
    int orientation = 1;
    bool alpha = false;
};

Page ReadPage(TIFF* tiff)
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, samples = 1, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    CheckImageSize(kName, width, height, kMaxDecodedPixels);
    // As libtiff's RGBA reading takes it: an unspecified extra sample after three is alpha.
    const bool alpha = extraCount > 0 && (extra[0] != EXTRASAMPLE_UNSPECIFIED || samples > 3);
    return { QSize(static_cast<int>(width), static_cast<int>(height)),
        orientation >= 1 && orientation <= 8 ? orientation : 1, alpha };
}

QSize UprightSize(const Page& page)
{
    return SwapsAxes(page.orientation) ? page.size.transposed() : page.size;
}

// Where a reduced-resolution page is: a SubIFD's offset, or a directory's number.
struct PagePlace {
    bool subDirectory;
    std::uint64_t where;
    QSize size;
};

bool SetPage(TIFF* tiff, const PagePlace& place)
{
    return place.subDirectory ? TIFFSetSubDirectory(tiff, place.where)
                              : TIFFSetDirectory(tiff, static_cast<tdir_t>(place.where));
}

// The smallest reduced-resolution version of the first page, of its aspect, at least output.
// The pages are looked through in a file of their own, so that what libtiff says of another
// page is not taken as damage of the one decoded; the search ends at the first it says.
std::optional<PagePlace> FindReducedPage(ByteSource& source, QSize full, QSize output)
{
    if (output == full)
        return std::nullopt;
    const TiffFile file(source);
    TIFF* tiff = file.Tiff();
    std::vector<PagePlace> places;
    std::uint16_t subCount = 0;
    std::uint64_t* subOffsets = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets))
        for (int i = 0; i < subCount && i < kMaxPagesSearched; ++i)
            places.push_back({ true, subOffsets[i], {} });
    for (tdir_t page = 1;
         page < kMaxPagesSearched && !file.Messages().Damaged() && TIFFSetDirectory(tiff, page); ++page)
        places.push_back({ false, page, {} });
    std::optional<PagePlace> best;
    for (PagePlace& place : places) {
        std::uint32_t type = 0, width = 0, height = 0;
        if (file.Messages().Damaged())
            break;
        if (!SetPage(tiff, place) || file.Messages().Damaged()
            || !TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &type) || !(type & FILETYPE_REDUCEDIMAGE)
            || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width)
            || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
            continue;
        place.size = QSize(static_cast<int>(width), static_cast<int>(height));
        const long long aspectError = std::llabs(
            static_cast<long long>(width) * full.height() - static_cast<long long>(height) * full.width());
        const bool large = place.size.width() >= output.width() && place.size.height() >= output.height();
        if (large && place.size.width() < full.width() && aspectError <= std::max(full.width(), full.height())
            && (!best || width < static_cast<std::uint32_t>(best->size.width())))
            best = place;
    }
    return best;
}

QColorSpace ColourSpaceOf(TIFF* tiff)
{
    std::uint32_t length = 0;
    void* profile = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) || length == 0)
        return {};
    return ColourSpaceOfProfile(std::string_view(static_cast<const char*>(profile), length));
}

// libtiff's 32-bit pixels hold R in the low byte.
QRgb FromAbgr(std::uint32_t abgr)
{
    return (abgr & 0xFF00FF00u) | (abgr & 0xFFu) << 16 | (abgr >> 16 & 0xFFu);
}

struct Layout {
    bool tiled;
    std::uint32_t bandRows; // a strip's rows or a tile's
    std::uint32_t tileWidth;
    std::size_t bandBytes; // decoded, with its 32-bit pixels
};

Layout LayoutOf(TIFF* tiff, QSize size)
{
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const std::size_t bytes = static_cast<std::size_t>(std::max<tmsize_t>(TIFFTileSize(tiff), 0))
            + std::size_t { tileWidth } * tileHeight * 4;
        return { true, tileHeight, tileWidth, bytes };
    }
    std::uint32_t rows = height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    rows = std::clamp<std::uint32_t>(rows, 1, height);
    const std::size_t bytes = static_cast<std::size_t>(std::max<tmsize_t>(TIFFStripSize(tiff), 0))
        + std::size_t { width } * rows * 4;
    return { false, rows, width, bytes };
}

// Samples a huge strip can be read in line by line: 8 bits, interleaved, grey or RGB with
// or without alpha.
struct LineFormat {
    int colours; // 1 or 3
    bool alpha;
    bool whiteIsZero;
    bool premultiplied;
};

std::optional<LineFormat> LineFormatOf(TIFF* tiff, bool alpha)
{
    std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, compression = 0;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || bits != 8 || planar != PLANARCONFIG_CONTIG
        || compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
        return std::nullopt;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = grey ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (colours == 0 || samples != colours + (alpha ? 1 : 0))
        return std::nullopt;
    return LineFormat { colours, alpha, photometric == PHOTOMETRIC_MINISWHITE,
        alpha && extra[0] != EXTRASAMPLE_UNASSALPHA };
}

void ConvertLine(const LineFormat& format, const std::uint8_t* samples, int width, QRgb* row)
{
    const int step = format.colours + (format.alpha ? 1 : 0);
    for (int x = 0; x < width; ++x, samples += step) {
        const int alpha = format.alpha ? samples[format.colours] : 255;
        if (format.colours == 1) {
            const int grey = format.whiteIsZero ? 255 - samples[0] : samples[0];
            row[x] = qRgba(grey, grey, grey, alpha);
        } else {
            row[x] = qRgba(samples[0], samples[1], samples[2], alpha);
        }
    }
}

void FailCorrupt(const TiffFile& file)
{
    file.Messages().RaiseIfDamaged(kName);
    RaiseCorrupt(kName, TranslatedText("Pictures", "the image data ends before the picture is full"));
}

void ReadLines(const TiffFile& file, const LineFormat& format, QSize size, BoxScaler& scaler)
{
    TIFF* tiff = file.Tiff();
    std::vector<std::uint8_t> samples(
        static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff), 0)));
    std::vector<QRgb> row(static_cast<std::size_t>(size.width()));
    if (samples.size() < static_cast<std::size_t>(size.width()) * (format.colours + format.alpha))
        FailCorrupt(file);
    for (int y = 0; y < size.height(); ++y) {
        if (TIFFReadScanline(tiff, samples.data(), static_cast<std::uint32_t>(y), 0) < 0)
            FailCorrupt(file);
        ConvertLine(format, samples.data(), size.width(), row.data());
        scaler.Add(y, row.data(), size.width());
    }
}

// Strips or tiles through libtiff's RGBA reading, which knows every photometric and depth.
void ReadBands(const TiffFile& file, const Layout& layout, QSize size, BoxScaler& scaler)
{
    TIFF* tiff = file.Tiff();
    char why[1024] = "";
    TIFFRGBAImage image {};
    if (!TIFFRGBAImageOK(tiff, why) || !TIFFRGBAImageBegin(&image, tiff, 1, why)) {
        file.Messages().RaiseIfDamaged(kName);
        throw EInvalidGraphic(Filled(
            TranslatedText("Pictures", "TIFF image of a kind that cannot be read: %1"), { String(why) }));
    }
    // Rows as stored: the orientation is applied to the reduced picture.
    image.req_orientation = image.orientation;
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    const std::uint32_t bandWidth = layout.tiled ? layout.tileWidth : width;
    std::vector<std::uint32_t> raster(std::size_t { bandWidth } * layout.bandRows);
    std::vector<QRgb> row(bandWidth);
    bool read = true;
    for (std::uint32_t top = 0; read && top < height; top += layout.bandRows) {
        const std::uint32_t rows = std::min(layout.bandRows, height - top);
        for (std::uint32_t left = 0; read && left < width; left += bandWidth) {
            const std::uint32_t columns = std::min(bandWidth, width - left);
            image.row_offset = static_cast<int>(top);
            image.col_offset = static_cast<int>(left);
            read = TIFFRGBAImageGet(&image, raster.data(), columns, rows) != 0 && !file.Messages().Damaged();
            for (std::uint32_t r = 0; read && r < rows; ++r) {
                const std::uint32_t* pixels = &raster[std::size_t { r } * columns];
                std::transform(pixels, pixels + columns, row.begin(), FromAbgr);
                scaler.Add(
                    static_cast<int>(top + r), row.data(), static_cast<int>(columns), static_cast<int>(left));
            }
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!read)
        FailCorrupt(file);
}

} // namespace

RasterInfo ReadTiffInfo(ByteSource& source)
{
    const TiffFile file(source);
    const Page page = ReadPage(file.Tiff());
    const QSize upright = UprightSize(page);
    return { upright.width(), upright.height(), page.alpha };
}

std::size_t TiffPeakBytes(const RasterInfo& info, QSize output)
{
    const std::size_t result
        = static_cast<std::size_t>(output.width()) * static_cast<std::size_t>(output.height()) * 4;
    // Stored, the picture may stand turned a quarter: the scaler's source either way round.
    const QSize source(info.width, info.height), transposed(info.height, info.width);
    const std::size_t scaler = std::max(BoxScaler::PeakBytes(source, output, kMaxTileRows),
        BoxScaler::PeakBytes(transposed, output.transposed(), kMaxTileRows));
    const std::size_t lines = static_cast<std::size_t>(std::max(info.width, info.height)) * 8 * sizeof(QRgb);
    // The upright copy of the result, a band or the rows of a line, and libtiff's own.
    // The ICC profile is held by libtiff and copied for Qt.
    return scaler + result + std::max(kMaxBandBytes, lines) + static_cast<std::size_t>(kMaxLibraryAllocation)
        + kMaxProfileBytes + kLibraryBytes;
}

QImage DecodeTiff(ByteSource& source, int minWidth, int minHeight)
{
    switch (CheckTiffFirstPage(source)) {
    case Completeness::Truncated:
        RaiseTruncated(kName);
    case Completeness::Malformed:
        RaiseInvalid(kName);
    case Completeness::Complete:
        break;
    }
    const TiffFile file(source);
    TIFF* tiff = file.Tiff();
    const Page first = ReadPage(tiff);
    const QSize upright = UprightSize(first);
    const RasterInfo info { upright.width(), upright.height(), first.alpha };
    const QSize uprightOutput = ReducedSize(upright, minWidth, minHeight);
    CheckDecodeFits(kName, TiffPeakBytes(info, uprightOutput), info);
    const QSize output = SwapsAxes(first.orientation) ? uprightOutput.transposed() : uprightOutput;
    const QColorSpace colours = ColourSpaceOf(tiff);

    QSize stored = first.size;
    if (const std::optional<PagePlace> reduced = FindReducedPage(source, first.size, output)) {
        stored = reduced->size;
        if (!SetPage(tiff, *reduced))
            FailCorrupt(file);
    }
    const Layout layout = LayoutOf(tiff, stored);
    const std::optional<LineFormat> lines = LineFormatOf(tiff, first.alpha);
    const bool byLines = !layout.tiled && layout.bandBytes > kMaxBandBytes;
    if ((byLines && !lines)
        || (layout.tiled && (layout.bandBytes > kMaxBandBytes || layout.bandRows > kMaxTileRows))
        || layout.bandRows == 0 || layout.tileWidth == 0)
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures", "TIFF image has strips or tiles too large to decode %1"),
                { SizeText(info.width, info.height) }));
    const SourceAlpha alpha = !first.alpha ? SourceAlpha::None
        : byLines && !lines->premultiplied ? SourceAlpha::Straight
                                           : SourceAlpha::Premultiplied;
    BoxScaler scaler(stored, output, alpha);
    if (byLines)
        ReadLines(file, *lines, stored, scaler);
    else
        ReadBands(file, layout, stored, scaler);
    file.Messages().RaiseIfDamaged(kName);
    if (!scaler.Complete())
        FailCorrupt(file);
    QImage image = Upright(scaler.Take(), first.orientation);
    if (colours.isValid())
        image.setColorSpace(colours);
    return image;
}

} // namespace platform::codecs
