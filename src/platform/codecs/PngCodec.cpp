// PNG through libpng, one row at a time (or one row of an interlace pass) into the box scaler.

#include "BoxScaler_p.h"
#include "CodecMessages_p.h"
#include "IccProfile_p.h"
#include "ImageHeaderFields_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <QColorSpace>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace platform::codecs {

namespace {

constexpr std::string_view kName = "PNG";
// An ancillary chunk libpng holds in memory (an ICC profile) may not be larger; libpng holds
// it twice while it reads it, compressed and not.
constexpr std::size_t kChunkLimit = kMaxProfileBytes;
// libpng's structures and zlib's window, with room to spare.
constexpr std::size_t kLibraryBytes = 256 * 1024;
// Rows of the widest pixels libpng works in (16-bit RGBA): the filtered row, the row before it
// and the transformed row.
constexpr std::size_t kLibraryRowBytes = 3 * 8;

// Chunks of text and metadata the thumbnail has no use for; libpng would hold each one.
constexpr png_byte kIgnoredChunks[] = { 't', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X',
    't', '\0', 's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0' };

// libpng reports errors by calling the error function, which must not return: it longjmps back
// to RunGuarded. The frames it skips are libpng's and the steps below, which hold only trivially
// destructible locals; everything with a destructor lives in the callers.
struct PngSession {
    ByteSource& input;
    // The data ended before libpng had what it asked for.
    bool truncated = false;
    CodecMessages messages { CodecLibrary::Libpng };
    png_structp png = nullptr;
    png_infop info = nullptr;
    BoxScaler* scaler = nullptr;
    QRgb* row = nullptr;

    explicit PngSession(ByteSource& source);
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    ~PngSession() { png_destroy_read_struct(&png, &info, nullptr); }
};

PngSession& SessionOf(png_structp png)
{
    return *static_cast<PngSession*>(png_get_error_ptr(png));
}

[[noreturn]] void OnError(png_structp png, png_const_charp text)
{
    SessionOf(png).messages.Take(MessageLevel::Error, text);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp text)
{
    SessionOf(png).messages.Take(MessageLevel::Warning, text);
}

void ReadInput(png_structp png, png_bytep data, png_size_t length)
{
    PngSession& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    if (session.input.Read(data, length) != length) {
        session.truncated = true;
        png_error(png, "Truncated data");
    }
}

PngSession::PngSession(ByteSource& source)
    : input(source)
{
    input.Seek(0);
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (png)
        info = png_create_info_struct(png);
    if (!png || !info)
        RaiseOutOfMemory(kName);
    png_set_read_fn(png, this, ReadInput);
    png_set_chunk_malloc_max(png, kChunkLimit);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, sizeof kIgnoredChunks / 5);
}

bool RunGuarded(PngSession& session, void (*step)(PngSession&))
{
    if (setjmp(png_jmpbuf(session.png)) != 0)
        return false;
    step(session);
    return true;
}

void ReadInfoStep(PngSession& session)
{
    png_read_info(session.png, session.info);
}

// Rows as 32-bit BGRA in memory, which is QRgb's layout on little-endian machines.
void ChooseOutputStep(PngSession& session)
{
    png_structp png = session.png;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, session.info);
}

void ReadRowsStep(PngSession& session)
{
    png_structp png = session.png;
    const png_uint_32 width = png_get_image_width(png, session.info);
    const png_uint_32 height = png_get_image_height(png, session.info);
    const bool interlaced = png_get_interlace_type(png, session.info) == PNG_INTERLACE_ADAM7;
    const int passes = interlaced ? 7 : 1;
    // Without libpng's interlace handling each pass comes as a small picture of its own.
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, reinterpret_cast<png_bytep>(session.row), nullptr);
            const int y = static_cast<int>(interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r);
            const int first = interlaced ? static_cast<int>(PNG_PASS_START_COL(pass)) : 0;
            const int step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
            session.scaler->Add(y, session.row, static_cast<int>(columns), first, step);
        }
    }
    png_read_end(png, nullptr);
}

void Run(PngSession& session, void (*step)(PngSession&), const String& failure)
{
    const bool done = RunGuarded(session, step);
    if (!done && session.truncated)
        RaiseTruncated(kName);
    if (!done && session.messages.Damaged())
        throw EInvalidGraphic(failure + ": " + session.messages.Damage());
    session.messages.RaiseIfDamaged(kName);
}

RasterInfo ReadInfo(PngSession& session)
{
    if (!session.input.Head(8).starts_with("\x89PNG\r\n\x1a\n"))
        RaiseInvalid(kName);
    Run(session, ReadInfoStep, InvalidImageText(kName));
    const long long width = png_get_image_width(session.png, session.info);
    const long long height = png_get_image_height(session.png, session.info);
    CheckImageSize(kName, width, height, kMaxDecodedPixels);
    const int colourType = png_get_color_type(session.png, session.info);
    const bool alpha
        = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(session.png, session.info, PNG_INFO_tRNS);
    return { static_cast<int>(width), static_cast<int>(height), alpha };
}

// The profile the file gives its colours: an ICC profile, the sRGB chunk, or a gamma with or
// without chromaticities; none when it says nothing.
QColorSpace ColourSpaceOf(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && length > 0)
        return ColourSpaceOfProfile(std::string_view(reinterpret_cast<const char*>(profile), length));
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return QColorSpace::SRgb;
    double gamma = 0;
    if (!png_get_gAMA(png, info, &gamma) || gamma <= 0)
        return {};
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
    if (png_get_cHRM(png, info, &whiteX, &whiteY, &redX, &redY, &greenX, &greenY, &blueX, &blueY))
        return QColorSpace(QPointF(whiteX, whiteY), QPointF(redX, redY), QPointF(greenX, greenY),
            QPointF(blueX, blueY), QColorSpace::TransferFunction::Gamma, static_cast<float>(1 / gamma));
    return QColorSpace(QColorSpace::Primaries::SRgb, static_cast<float>(1 / gamma));
}

std::size_t PeakBytes(const RasterInfo& info, QSize output, long long openRows)
{
    return BoxScaler::PeakBytes(QSize(info.width, info.height), output, openRows)
        + static_cast<std::size_t>(info.width) * (kLibraryRowBytes + sizeof(QRgb)) + kLibraryBytes
        + 2 * kChunkLimit + kMaxProfileBytes;
}

} // namespace

RasterInfo ReadPngInfo(ByteSource& data)
{
    PngSession session(data);
    return ReadInfo(session);
}

std::size_t PngPeakBytes(const RasterInfo& info, QSize output)
{
    // Interlaced or not, which the information does not tell: the bound for passes.
    return PeakBytes(info, output, info.height);
}

// Read as libpng asks, so that only its rows are held; a cut is found when the data ends early.
QImage DecodePng(ByteSource& data, int minWidth, int minHeight)
{
    PngSession session(data);
    const RasterInfo info = ReadInfo(session);
    const QSize source(info.width, info.height);
    const QSize output = ReducedSize(source, minWidth, minHeight);
    const bool interlaced = png_get_interlace_type(session.png, session.info) == PNG_INTERLACE_ADAM7;
    CheckDecodeFits(kName, PeakBytes(info, output, interlaced ? info.height : 1), info);
    const QColorSpace colours = ColourSpaceOf(session.png, session.info);
    BoxScaler scaler(source, output, info.hasAlpha ? SourceAlpha::Straight : SourceAlpha::None);
    std::vector<QRgb> row(static_cast<std::size_t>(info.width));
    session.scaler = &scaler;
    session.row = row.data();
    Run(session, ChooseOutputStep, InvalidImageText(kName));
    Run(session, ReadRowsStep, CorruptDataText(kName));
    if (!scaler.Complete())
        RaiseCorrupt(kName, TranslatedText("Pictures", "the image data ends before the picture is full"));
    QImage image = scaler.Take();
    if (colours.isValid())
        image.setColorSpace(colours);
    return image;
}

} // namespace platform::codecs
