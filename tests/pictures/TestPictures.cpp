/*
 * Makes small test pictures in memory, encodes them as JPEG, PNG chunks, GIF or whatever Qt can
 * write, and patches the encoded bytes into unusual files. For JPEG, raw samples are built first,
 * then handed to the libjpeg encoder, whose string can go on to the segment functions: they walk
 * the markers, and the patching functions use the offsets found to overwrite a size or duplicate a
 * scan. PNG edits recompute the checksum after changing bytes. Files travel as std::string holding
 * binary data, and the functions share no state.
 */
#include "TestPictures.h"

#include "ByteWriter.h"
#include "System.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace codectest {

// An empty result means the call threw nothing; an exception of another type passes through to the
// caller.
std::string InvalidGraphicMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::EInvalidGraphic& error) {
        return error.Message();
    }
    return "";
}

std::string SaveWithQt(const QImage& image, const char* format, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error(
            "Qt could not write " + std::string(format) + ": " + writer.errorString().toStdString());
    return buffer.data().toStdString();
}

// x * 3 / width picks the band and stays below 3 because x is below width. With width 10, columns
// 0 to 3 take the first colour, 4 to 6 the second and 7 to 9 the third.
QImage Bands(int width, int height, const std::array<QRgb, 3>& colours, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[static_cast<std::size_t>(x * 3 / width)]);
    return image;
}

QImage Noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed makes the same noise on every run, so results can be compared between runs.
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned overflow wraps, which this generator relies on. The low bits of such a
            // sequence repeat quickly, so the next line drops eight of them and uses the upper 24
            // as the colour.
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | state >> 8);
        }
    return image;
}

// Samples are packed row after row with no padding, unlike QImage scan lines, because the encoder
// finds a row by multiplying its number by the row length. Alpha is dropped.
RawPicture Samples(const QImage& image)
{
    const bool gray = image.format() == QImage::Format_Grayscale8;
    RawPicture picture { image.width(), image.height(), gray ? JCS_GRAYSCALE : JCS_RGB, gray ? 1 : 3, {} };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (gray) {
                picture.samples.push_back(static_cast<unsigned char>(qGray(pixel)));
            } else {
                picture.samples.push_back(static_cast<unsigned char>(qRed(pixel)));
                picture.samples.push_back(static_cast<unsigned char>(qGreen(pixel)));
                picture.samples.push_back(static_cast<unsigned char>(qBlue(pixel)));
            }
        }
    return picture;
}

RawPicture CmykBands(int width, int height, const std::array<std::array<unsigned char, 4>, 3>& inks)
{
    RawPicture picture { width, height, JCS_CMYK, 4, {} };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& ink = inks[static_cast<std::size_t>(x * 3 / width)];
            picture.samples.insert(picture.samples.end(), ink.begin(), ink.end());
        }
    return picture;
}

// Holds a single row whatever the height; EncodeWithLibjpeg recognises this by the sample count
// and writes that row again and again, so a very tall picture costs little memory.
RawPicture FlatGray(int width, int height, unsigned char level)
{
    return { width, height, JCS_GRAYSCALE, 1,
        std::vector<unsigned char>(static_cast<std::size_t>(width), level) };
}

namespace {

// Progressive JPEG allows several components together in a DC scan but just one in an AC scan.
// Hence one DC scan for all, then coefficients 1 to 63 per component at full precision: three
// components give four scans.
std::vector<jpeg_scan_info> SpectralOnlyScript(int components)
{
    jpeg_scan_info dc { components, { 0, 1, 2, 3 }, 0, 0, 0, 0 };
    std::vector<jpeg_scan_info> script { dc };
    for (int component = 0; component < components; ++component)
        script.push_back({ 1, { component }, 1, 63, 0, 0 });
    return script;
}

} // namespace

// Encoder misuse is a broken test, not a case under test: libjpeg's default handler reports
// it and ends the program.
std::string EncodeWithLibjpeg(const RawPicture& picture, const JpegEncoding& encoding)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr errors {};
    // The error handler must be in place before jpeg_create_compress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and replaces it as the output grows; it stays ours to free
    // after the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.space;
    // Defaults depend on the input colour space, so that is set first, and the overrides below
    // come after or they would be reset.
    jpeg_set_defaults(&cinfo);
    if (encoding.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, encoding.stored);
    // Must follow jpeg_set_colorspace, which decides this flag anew.
    if (!encoding.adobeMarker)
        cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, encoding.quality, TRUE);
    // The tens digit is the horizontal factor and the units digit the vertical: 21 means 2 across
    // and 1 down. Zero keeps libjpeg's default.
    if (encoding.lumaSampling != 0) {
        cinfo.comp_info[0].h_samp_factor = encoding.lumaSampling / 10;
        cinfo.comp_info[0].v_samp_factor = encoding.lumaSampling % 10;
    }
    cinfo.restart_in_rows = encoding.restartRows;
    cinfo.arith_code = encoding.arithmetic ? TRUE : FALSE;
    // Lives at function scope because cinfo keeps a bare pointer to it until compression finishes.
    const std::vector<jpeg_scan_info> script = SpectralOnlyScript(picture.components);
    if (encoding.progression == Progression::Simple) {
        jpeg_simple_progression(&cinfo);
    } else if (encoding.progression == Progression::SpectralOnly) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    } else if (encoding.progression == Progression::Script) {
        cinfo.scan_info = encoding.script.data();
        cinfo.num_scans = static_cast<int>(encoding.script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowLength = static_cast<std::size_t>(picture.width * picture.components);
    // A picture of one row matches too, and offset 0 is right for it as well.
    const bool oneRow = picture.samples.size() == rowLength;
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::size_t at = oneRow ? 0 : cinfo.next_scanline * rowLength;
        JSAMPROW row = const_cast<unsigned char*>(&picture.samples[at]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and sets the final buffer and size, so both are read after this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

namespace {

// The cast lets bytes such as 0xFF compare correctly where char is signed, and at() throws on a
// truncated file instead of reading past its end.
unsigned char At(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes.at(at));
}

bool IsRestart(unsigned char marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Entropy data ends at the first marker that is neither a stuffed zero nor a restart.
std::size_t EntropyEnd(const std::string& jpeg, std::size_t at)
{
    while (!(At(jpeg, at) == 0xFF && At(jpeg, at + 1) != 0x00 && !IsRestart(At(jpeg, at + 1))))
        ++at;
    return at;
}

} // namespace

// Hops from marker to marker, recording where each segment begins, where its header ends and where
// it ends. The last two differ just for scans, whose entropy data follows the header. Bytes after
// the end marker are ignored.
std::vector<JpegSegment> ListSegments(const std::string& jpeg)
{
    std::vector<JpegSegment> segments;
    std::size_t at = 2; // after the start marker
    while (at < jpeg.size()) {
        if (At(jpeg, at) != 0xFF)
            throw std::runtime_error("not at a marker at offset " + std::to_string(at));
        const unsigned char marker = At(jpeg, at + 1);
        if (marker == kEOI) {
            segments.push_back({ marker, at, at + 2, at + 2 });
            break;
        }
        // The big-endian length counts its own two bytes but not the marker: a segment at 20 with
        // length 17 ends at 39.
        const std::size_t headerEnd = at + 2 + (At(jpeg, at + 2) << 8 | At(jpeg, at + 3));
        const std::size_t end = marker == kSOS ? EntropyEnd(jpeg, headerEnd) : headerEnd;
        segments.push_back({ marker, at, headerEnd, end });
        at = end;
    }
    return segments;
}

// Throws rather than return an empty list, so callers may use the first element unchecked.
std::vector<JpegSegment> SegmentsOf(const std::string& jpeg, unsigned char marker)
{
    std::vector<JpegSegment> found;
    for (const JpegSegment& segment : ListSegments(jpeg))
        if (segment.marker == marker)
            found.push_back(segment);
    if (found.empty())
        throw std::runtime_error("no marker " + std::to_string(marker) + " in the file");
    return found;
}

std::string WithFrameSize(std::string jpeg, int width, int height)
{
    std::vector<JpegSegment> frames;
    for (const JpegSegment& segment : ListSegments(jpeg))
        if (segment.marker == kSOF0 || segment.marker == kSOF2)
            frames.push_back(segment);
    if (frames.size() != 1)
        throw std::runtime_error("expected one frame header");
    // FF Cn, length, precision, then height and width.
    const std::size_t at = frames[0].begin + 5;
    // Big-endian, 16 bits each: height 300 becomes 01 2C. The scan data is untouched, so the
    // header may claim a size the data does not fill.
    jpeg[at] = static_cast<char>(height >> 8);
    jpeg[at + 1] = static_cast<char>(height);
    jpeg[at + 2] = static_cast<char>(width >> 8);
    jpeg[at + 3] = static_cast<char>(width);
    return jpeg;
}

// The scan index counts from zero, and at() throws when there is no such scan. Copies come on top
// of the original: 2 leaves three in a row.
std::string WithScanRepeated(const std::string& jpeg, std::size_t scan, int copies)
{
    const JpegSegment segment = SegmentsOf(jpeg, kSOS).at(scan);
    const std::string once = jpeg.substr(segment.begin, segment.end - segment.begin);
    std::string repeated;
    for (int copy = 0; copy < copies; ++copy)
        repeated += once;
    return jpeg.substr(0, segment.end) + repeated + jpeg.substr(segment.end);
}

// Overwrites four existing bytes and never grows the string: 0x01020304 is stored as 04 03 02 01.
void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(value >> (8 * (3 - i)));
}

namespace {

std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace

// The length covers the data alone, while the checksum covers type and data. With 13 data bytes
// the chunk takes 25. The type must be four characters for these offsets to hold.
std::string PngChunk(const std::string& type, const std::string& data)
{
    std::string chunk(4, '\0');
    PutBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += type + data + std::string(4, '\0');
    PutBigEndian32(chunk, chunk.size() - 4, Crc32(std::string_view(chunk).substr(4, 4 + data.size())));
    return chunk;
}

std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    constexpr std::size_t kHeader = 8; // after the signature; its data after length and type
    constexpr std::size_t kHeaderData = kHeader + 8, kHeaderDataSize = 13;
    PutBigEndian32(png, kHeaderData, width);
    PutBigEndian32(png, kHeaderData + 4, height);
    // Without a fresh checksum a reader could reject the header before looking at the size. It
    // covers bytes 12 to 28 and is stored at 29.
    PutBigEndian32(png, kHeaderData + kHeaderDataSize,
        Crc32(std::string_view(png).substr(kHeader + 4, 4 + kHeaderDataSize)));
    return png;
}

namespace {

// LZW codes of the pixels one by one, with a clear code often enough that the codes stay 9 bits.
std::string LzwCodes(const QImage& indexed)
{
    // A decoder adds one table entry per code after the first since a clear, starting at 258.
    // After 250 codes the highest is 506, still under 512, where codes would widen to 10 bits.
    constexpr unsigned kClear = 256, kEnd = 257, kCodeBits = 9, kCodesPerClear = 250;
    std::string data;
    std::uint32_t buffer = 0;
    unsigned bits = 0, sinceClear = 0;
    // Packs codes lowest bit first, carrying up to 7 bits over. The clear code 256 emits 00 and
    // leaves a 1 bit; a following 5 then emits 0B.
    const auto put = [&](unsigned code) {
        buffer |= code << bits;
        for (bits += kCodeBits; bits >= 8; bits -= 8, buffer >>= 8)
            data += static_cast<char>(buffer & 0xFF);
    };
    put(kClear);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear++ == kCodesPerClear)
                put(kClear), sinceClear = 1;
            put(indexed.constScanLine(y)[x]);
        }
    put(kEnd);
    if (bits > 0)
        data += static_cast<char>(buffer & 0xFF);
    std::string blocks;
    // GIF data goes in blocks of at most 255 bytes, each after its length, with a zero length
    // closing the list: 600 bytes make blocks of 255, 255 and 90.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        blocks += static_cast<char>(block.size());
        blocks += block;
    }
    return blocks + '\0';
}

} // namespace

// Needs at least one frame, since the first sets the screen size. Frames are all placed at the top
// left corner.
std::string GifOf(const std::vector<QImage>& frames)
{
    metafile_builders::ByteWriter gif;
    gif.Bytes("GIF89a").U16(static_cast<std::uint16_t>(frames.front().width()));
    // Three zeros: no global colour table, background index 0, no aspect ratio. The explicit
    // length keeps the zeros from ending the string.
    gif.U16(static_cast<std::uint16_t>(frames.front().height())).Bytes(std::string("\0\0\0", 3));
    for (const QImage& frame : frames) {
        const QImage indexed = frame.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        gif.Bytes(std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8)); // 100 ms, no transparency
        gif.Bytes(",").U16(0).U16(0).U16(static_cast<std::uint16_t>(indexed.width()));
        gif.U16(static_cast<std::uint16_t>(indexed.height())).Bytes(std::string(1, '\x87')); // 256 colours
        QList<QRgb> colours = indexed.colorTable();
        // The descriptor promised 256 entries, so a shorter table is padded with black to keep the
        // following bytes in place.
        colours.resize(256, 0);
        for (const QRgb colour : colours)
            gif.Bytes(std::string { static_cast<char>(qRed(colour)), static_cast<char>(qGreen(colour)),
                static_cast<char>(qBlue(colour)) });
        // A minimum code size of 8 puts the clear code at 256 and the first codes at 9 bits, as
        // LzwCodes assumes.
        gif.Bytes(std::string(1, '\x08')).Bytes(LzwCodes(indexed));
    }
    return gif.Bytes(";").Data();
}

} // namespace codectest
