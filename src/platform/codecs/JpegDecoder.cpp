#include "JpegDecoder_p.h"

#include "CodecMessages_p.h"
#include "DecodedImage_p.h"
#include "ImageHeaderFields_p.h"
#include "JpegCoefficients_p.h"
#include "JpegMarkers_p.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::codecs {

namespace {

constexpr int kScaleDenominator = 8;
constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr std::string_view kIccIdentifier { "ICC_PROFILE\0", 12 };

void CheckFullSize(long long width, long long height)
{
    CheckImageSize("JPEG", width, height, kMaxJpegPixels);
}

// The same rounding libjpeg applies to scaled output dimensions.
long long ScaledExtent(long long extent, int numerator)
{
    return (extent * numerator + kScaleDenominator - 1) / kScaleDenominator;
}

int ChooseScaleNumerator(long long width, long long height, int minWidth, int minHeight)
{
    for (int numerator = 1; numerator < kScaleDenominator; ++numerator)
        if (ScaledExtent(width, numerator) >= minWidth && ScaledExtent(height, numerator) >= minHeight)
            return numerator;
    return kScaleDenominator;
}

// A progressive file can repeat tiny scans over a large frame; each one costs a pass over
// the whole coefficient buffer. Writes the reason and returns true once the scans begun are too
// many, which is told as they come: counting them first would read the whole file.
bool DescribeScanExcess(
    char* text, std::size_t size, long long scans, long long width, long long height, long long components)
{
    if (scans > kMaxJpegScans) {
        std::snprintf(text, size, "JPEG image has too many scans (more than %d)", kMaxJpegScans);
        return true;
    }
    const long long samplesPerScan = width * height * components;
    if (scans * samplesPerScan > kMaxJpegScanSamples) {
        std::snprintf(text, size,
            "JPEG image has too many scans for its size (more than %lld scans of %lld x %lld)",
            kMaxJpegScanSamples / samplesPerScan, width, height);
        return true;
    }
    return false;
}

// ---- libjpeg session
//
// libjpeg reports errors by calling error_exit, which must not return. It longjmps back to
// RunGuarded; the frames it skips are libjpeg's and the steps below, which hold only
// trivially destructible locals. Everything with a destructor lives in the callers of Run.

struct JpegSession : JpegClient {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errors {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 32] {};

    ByteSource& input;
    // The size when the decode began: what a file gains while it is read is none of its picture.
    long long inputEnd;
    jpeg_source_mgr reader {};
    std::vector<JOCTET> chunk;
    int scaleNumerator = kScaleDenominator;
    unsigned char* pixels = nullptr;
    std::size_t bytesPerLine = 0;

    explicit JpegSession(ByteSource& source);
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    ~JpegSession() { jpeg_destroy_decompress(&cinfo); }
};

JpegSession& SessionOf(j_common_ptr cinfo)
{
    return *static_cast<JpegSession*>(static_cast<JpegClient*>(cinfo->client_data));
}

[[noreturn]] void Abort(JpegSession& session)
{
    std::longjmp(session.jump, 1);
}

[[noreturn]] void ExitOnError(j_common_ptr cinfo)
{
    JpegSession& session = SessionOf(cinfo);
    // libjpeg wants a temporary file once its buffers would pass max_memory_to_use.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
        std::snprintf(session.message, sizeof session.message, "JPEG image needs more than %ld MB to decode",
            kJpegMemoryLimit / (1024 * 1024));
    } else {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        std::snprintf(session.message, sizeof session.message, "JPEG error: %s", text);
    }
    Abort(session);
}

// Level -1 is a warning ("Premature end of JPEG file"), the rest trace messages; the codecs'
// message handler tells which mean damage, after which libjpeg would go on and hand back grey rows.
void EmitMessage(j_common_ptr cinfo, int level)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (MeansDamage(CodecLibrary::Libjpeg, level < 0 ? MessageLevel::Warning : MessageLevel::Trace, text))
        ExitOnError(cinfo);
}

// libjpeg calls it while it reads a multi-scan file through jpeg_start_decompress or its rows;
// the buffered-image loop calls it after each step of input.
void LimitScans(j_common_ptr cinfo)
{
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    JpegSession& session = SessionOf(cinfo);
    if (DescribeScanExcess(session.message, sizeof session.message, dinfo->input_scan_number,
            dinfo->image_width, dinfo->image_height, dinfo->num_components))
        Abort(session);
}

// libjpeg's source manager over the byte source, a chunk at a time. At the end it is given an end
// marker with libjpeg's own warning, as jpeg_mem_src does, which the message handler takes as damage.
constexpr std::size_t kChunkBytes = 64 * 1024;
const JOCTET kFakeEnd[] = { 0xFF, JPEG_EOI };

void InitSource(j_decompress_ptr) { }
void TermSource(j_decompress_ptr) { }

boolean FillInput(j_decompress_ptr cinfo)
{
    JpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(cinfo));
    const long long left = session.inputEnd - session.input.Position();
    const std::size_t got = left <= 0 ? 0
                                      : session.input.Read(session.chunk.data(),
                                          static_cast<std::size_t>(std::min<long long>(left, kChunkBytes)));
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        session.reader.next_input_byte = kFakeEnd;
        session.reader.bytes_in_buffer = sizeof kFakeEnd;
        return TRUE;
    }
    session.reader.next_input_byte = session.chunk.data();
    session.reader.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    JpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0)
        return;
    if (static_cast<std::size_t>(count) <= session.reader.bytes_in_buffer) {
        session.reader.next_input_byte += count;
        session.reader.bytes_in_buffer -= static_cast<std::size_t>(count);
        return;
    }
    session.input.Skip(count - static_cast<long>(session.reader.bytes_in_buffer));
    session.reader.bytes_in_buffer = 0;
}

JpegSession::JpegSession(ByteSource& source)
    : input(source)
    , inputEnd(source.Size())
    , chunk(kChunkBytes)
{
    input.Seek(0);
    reader.init_source = InitSource;
    reader.fill_input_buffer = FillInput;
    reader.skip_input_data = SkipInput;
    reader.resync_to_restart = jpeg_resync_to_restart;
    reader.term_source = TermSource;
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = ExitOnError;
    errors.emit_message = EmitMessage;
    cinfo.client_data = static_cast<JpegClient*>(this);
    progress.progress_monitor = LimitScans;
}

bool RunGuarded(JpegSession& session, void (*step)(JpegSession&))
{
    if (setjmp(session.jump) != 0)
        return false;
    step(session);
    return true;
}

void Run(JpegSession& session, void (*step)(JpegSession&))
{
    if (!RunGuarded(session, step))
        throw EInvalidGraphic(session.message);
}

bool IsCmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

// BGRA puts the bytes of 0xAARRGGBB in little-endian order, with the fourth byte set to 0xFF
// as Format_RGB32 requires (libjpeg leaves the X of BGRX undefined).
constexpr J_COLOR_SPACE kRgb32Space
    = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

void ReadHeaderStep(JpegSession& session)
{
    jpeg_create_decompress(&session.cinfo);
    session.coefficients.Install(&session.cinfo);
    session.cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
    session.cinfo.progress = &session.progress;
    session.cinfo.src = &session.reader;
    // Kept by libjpeg as read; a file can hold no more of them than its own bytes.
    jpeg_save_markers(&session.cinfo, kIccMarker, 0xFFFF);
    jpeg_read_header(&session.cinfo, TRUE);
}

// The ICC profile split over the APP2 segments, each numbered 1..N of N. A profile whose parts
// are missing, repeated or numbered against each other is left out, as other readers leave it:
// the picture is still shown, as sRGB.
std::string IccProfileOf(const jpeg_decompress_struct& cinfo)
{
    std::vector<std::string_view> parts;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        const std::string_view data(reinterpret_cast<const char*>(marker->data), marker->data_length);
        if (marker->marker != kIccMarker || data.size() < kIccIdentifier.size() + 2
            || !data.starts_with(kIccIdentifier))
            continue;
        const unsigned sequence = ByteAt(data, kIccIdentifier.size());
        const unsigned count = ByteAt(data, kIccIdentifier.size() + 1);
        if (parts.empty())
            parts.resize(count);
        if (count != parts.size() || sequence < 1 || sequence > count || !parts[sequence - 1].empty())
            return {};
        parts[sequence - 1] = data.substr(kIccIdentifier.size() + 2);
    }
    if (std::ranges::any_of(parts, [](std::string_view part) { return part.empty(); }))
        return {};
    std::string profile;
    for (const std::string_view part : parts)
        profile += part;
    return profile;
}

void ReadHeader(JpegSession& session)
{
    Run(session, ReadHeaderStep);
    CheckFullSize(session.cinfo.image_width, session.cinfo.image_height);
}

void ChooseOutputStep(JpegSession& session)
{
    jpeg_decompress_struct& cinfo = session.cinfo;
    cinfo.scale_num = static_cast<unsigned>(session.scaleNumerator);
    cinfo.scale_denom = kScaleDenominator;
    cinfo.out_color_space = IsCmyk(cinfo.jpeg_color_space) ? JCS_CMYK : kRgb32Space;
    jpeg_calc_output_dimensions(&cinfo);
}

unsigned char Channel(unsigned ink, unsigned black)
{
    return static_cast<unsigned char>(ink * black / 255);
}

// Adobe writes CMYK inverted (0 = full ink); others write it plain.
void ConvertCmykRow(const unsigned char* cmyk, unsigned char* rgb32, unsigned width, bool inverted)
{
    auto* out = reinterpret_cast<QRgb*>(rgb32);
    for (unsigned x = 0; x < width; ++x, cmyk += 4) {
        const unsigned c = inverted ? cmyk[0] : 255u - cmyk[0];
        const unsigned m = inverted ? cmyk[1] : 255u - cmyk[1];
        const unsigned y = inverted ? cmyk[2] : 255u - cmyk[2];
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        out[x] = qRgb(Channel(c, k), Channel(m, k), Channel(y, k));
    }
}

// One output pass, after jpeg_start_decompress or jpeg_start_output.
void ReadRows(JpegSession& session)
{
    jpeg_decompress_struct& cinfo = session.cinfo;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(
                             reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1)
                              : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* line = session.pixels + cinfo.output_scanline * session.bytesPerLine;
        if (cmyk) {
            jpeg_read_scanlines(&cinfo, cmykRow, 1);
            ConvertCmykRow(cmykRow[0], line, cinfo.output_width, cinfo.saw_Adobe_marker);
        } else {
            JSAMPROW row = line;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    }
}

// Reads every row and the file's end, so truncation and corrupt data are reported.
void DecodeStep(JpegSession& session)
{
    jpeg_start_decompress(&session.cinfo);
    ReadRows(session);
    jpeg_finish_decompress(&session.cinfo);
}

// Whether every coefficient the output reads has had its first scan. A scan sets coef_bits
// for its band when it starts; scans come in file order, so once one is complete every band
// set before it is whole too. At 1/8 a component decoded to 1 x 1 per block reads its DC
// alone; libjpeg decodes subsampled chroma to 2 x 2 per block instead of upsampling it, which
// reads the AC coefficients as well.
bool ReadsDcAlone(const jpeg_decompress_struct& cinfo, int component)
{
    return cinfo.comp_info[component].DCT_scaled_size == 1;
}

bool HasWhatTheOutputReads(const jpeg_decompress_struct& cinfo)
{
    for (int component = 0; component < cinfo.num_components; ++component) {
        const int* bits = cinfo.coef_bits[component];
        const int read = ReadsDcAlone(cinfo, component) ? 1 : DCTSIZE2;
        for (int coefficient = 0; coefficient < read; ++coefficient)
            if (bits[coefficient] < 0)
                return false;
    }
    return true;
}

// Decodes the scans up to the last one the output reads, then outputs what they hold. Block
// smoothing would blur it: it guesses the missing coefficients from neighbouring blocks, DC
// included, where the full decode shows them as they are.
void FirstScansStep(JpegSession& session)
{
    jpeg_decompress_struct& cinfo = session.cinfo;
    cinfo.buffered_image = TRUE;
    cinfo.do_block_smoothing = FALSE;
    unsigned dcOnly = 0;
    for (int component = 0; component < cinfo.num_components; ++component)
        if (ReadsDcAlone(cinfo, component))
            dcOnly |= 1u << component;
    session.coefficients.SetDcOnly(dcOnly);
    jpeg_start_decompress(&cinfo);
    for (;;) {
        const int status = jpeg_consume_input(&cinfo);
        LimitScans(reinterpret_cast<j_common_ptr>(&cinfo));
        if (status == JPEG_REACHED_EOI || (status == JPEG_SCAN_COMPLETED && HasWhatTheOutputReads(cinfo)))
            break;
    }
    session.coefficients.ZeroWhereUnwritten(&cinfo);
    jpeg_start_output(&cinfo, cinfo.input_scan_number);
    ReadRows(session);
    jpeg_finish_output(&cinfo);
}

} // namespace

std::string CheckHeaderWithLibjpeg(ByteSource& source)
{
    JpegSession session(source);
    ReadHeader(session);
    return IccProfileOf(session.cinfo);
}

bool ReservedAsDcs(long long width, long long height, int minWidth, int minHeight, bool endsWithEndMarker)
{
    return endsWithEndMarker
        && std::min(ScaledExtent(width, 1), ScaledExtent(height, 1)) >= std::max(minWidth, minHeight);
}

bool EndsWithEndMarker(ByteSource& source)
{
    char last[2] {};
    source.Seek(source.Size() - 2);
    const bool ends
        = source.Read(last, 2) == 2 && last[0] == '\xFF' && last[1] == static_cast<char>(JPEG_EOI);
    source.Seek(0);
    return ends;
}

namespace {

bool WalkedToEndMarker(ByteSource& source)
{
    const bool reaches = ReachesEndMarker(source);
    source.Seek(0);
    return reaches;
}

} // namespace

bool EndsWhole(ByteSource& source)
{
    return EndsWithEndMarker(source) || WalkedToEndMarker(source);
}

namespace {

// Empty when the decode needs whole coefficient blocks, which it did not have.
std::optional<LibjpegDecode> Decode(
    ByteSource& source, int minWidth, int minHeight, Scans scans, bool wholeBlocks, bool endsWithEndMarker)
{
    JpegSession session(source);
    session.coefficients.wantsWholeBlocks = wholeBlocks;
    ReadHeader(session);
    const jpeg_decompress_struct& cinfo = session.cinfo;
    session.coefficients.reservedAsDcs
        = ReservedAsDcs(cinfo.image_width, cinfo.image_height, minWidth, minHeight, endsWithEndMarker);
    // Before the decode ends, which frees the saved segments.
    const std::string icc = IccProfileOf(cinfo);
    session.scaleNumerator = ChooseScaleNumerator(cinfo.image_width, cinfo.image_height, minWidth, minHeight);
    Run(session, ChooseOutputStep);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    CheckImageSize("Decoded JPEG", width, height, kMaxDecodedPixels);
    LibjpegDecode decoded { QImage(width, height, QImage::Format_RGB32) };
    if (decoded.image.isNull())
        throw EOutOfResources(
            Filled(TranslatedText("Pictures", "Not enough memory to decode a JPEG image %1"),
                { SizeText(width, height) }));
    session.pixels = decoded.image.bits();
    session.bytesPerLine = static_cast<std::size_t>(decoded.image.bytesPerLine());
    decoded.fromFirstScans
        = scans == Scans::FirstAtEighth && session.scaleNumerator == 1 && cinfo.progressive_mode;
    if (!RunGuarded(session, decoded.fromFirstScans ? FirstScansStep : DecodeStep)) {
        if (session.coefficients.wantsWholeBlocks && !wholeBlocks)
            return std::nullopt;
        throw EInvalidGraphic(session.message);
    }
    AttachIccProfile(decoded.image, icc);
    return decoded;
}

} // namespace

LibjpegDecode DecodeWithLibjpeg(ByteSource& source, int minWidth, int minHeight, Scans scans)
{
    // The reservation counted the DC store only for a file whose last two bytes end it; the first
    // scans are read alone of any file that ends whole.
    const bool endsWithEndMarker = EndsWithEndMarker(source);
    const Scans read = endsWithEndMarker || WalkedToEndMarker(source) ? scans : Scans::All;
    if (std::optional<LibjpegDecode> decoded
        = Decode(source, minWidth, minHeight, read, false, endsWithEndMarker))
        return std::move(*decoded);
    return *Decode(source, minWidth, minHeight, read, true, endsWithEndMarker);
}

} // namespace platform::codecs
