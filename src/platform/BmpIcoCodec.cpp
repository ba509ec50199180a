#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdlib>

namespace platform::codecs {

namespace {

// Room for kMaxDecodedPixels at 32 bits per pixel; Qt's default of 128 MB is lower.
constexpr int kAllocationLimitMegabytes = 256;

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpCoreHeaderSize = 12;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
// Compressions whose pixel data has a fixed size: BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS.
constexpr std::uint32_t kBmpUncompressed[] = { 0, 3, 6 };
constexpr std::uint32_t kBmpRle8 = 1;
constexpr std::uint32_t kBmpRle4 = 2;

constexpr std::size_t kIcoDirectorySize = 6;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kPngHeaderEnd = 24; // signature, IHDR length and type, width, height

[[noreturn]] void FailBmpTruncated()
{
    throw EInvalidGraphic("BMP file is truncated");
}
[[noreturn]] void FailIcoTruncated()
{
    throw EInvalidGraphic("ICO file is truncated");
}
[[noreturn]] void FailIcoInvalid()
{
    throw EInvalidGraphic("Invalid ICO image");
}

// Whether [offset, offset + length) lies within bytes, without overflow.
bool Fits(std::string_view bytes, std::uint64_t offset, std::uint64_t length)
{
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

QImage ReadWithQt(std::string_view bytes, const char* format, std::string_view name)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    QImage image;
    if (!reader.read(&image))
        throw EInvalidGraphic("Invalid " + String(name) + " image");
    return image;
}

struct BmpHeader {
    long long width;
    long long height; // negative for rows stored top-down
    std::uint32_t bitCount;
    std::uint32_t compression;
};

BmpHeader ReadBmpHeader(std::string_view bytes)
{
    const std::uint32_t infoSize = ReadLittleEndian32(bytes, kBmpFileHeaderSize);
    if (!Fits(bytes, kBmpFileHeaderSize, infoSize))
        FailBmpTruncated();
    constexpr std::size_t info = kBmpFileHeaderSize + 4;
    if (infoSize == kBmpCoreHeaderSize)
        return { ReadLittleEndian16(bytes, info), ReadLittleEndian16(bytes, info + 2),
            ReadLittleEndian16(bytes, info + 6), 0 };
    if (infoSize >= kBmpInfoHeaderSize)
        return { ReadLittleEndianSigned32(bytes, info), ReadLittleEndianSigned32(bytes, info + 4),
            ReadLittleEndian16(bytes, info + 10), ReadLittleEndian32(bytes, info + 12) };
    throw EInvalidGraphic("Invalid BMP image");
}

bool IsUncompressed(std::uint32_t compression)
{
    for (const std::uint32_t kind : kBmpUncompressed)
        if (compression == kind)
            return true;
    return false;
}

enum class RunLengthData { Whole, CutShort, Corrupt };

// Steps through run-length encoded data (BI_RLE8, BI_RLE4) to its end-of-bitmap code. Qt takes
// any sequence of codes and shows the pixels they never gave as index 0, so the codes must
// fill every row exactly: a run past a row's end, a row ended early or a bitmap ended before
// its last row means damaged data. Only a move (delta) skips pixels on purpose.
RunLengthData CheckRunLengthData(std::string_view data, long long width, long long rows, bool fourBit)
{
    constexpr unsigned kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2;
    long long x = 0, row = 0;
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const unsigned count = ByteAt(data, at), code = ByteAt(data, at + 1);
        at += 2;
        if (count > 0) {
            x += count;
        } else if (code == kEndOfLine) {
            if (x < width)
                return RunLengthData::Corrupt;
            x = 0, ++row;
        } else if (code == kEndOfBitmap) {
            const bool complete = row >= rows || (row == rows - 1 && x >= width);
            return complete ? RunLengthData::Whole : RunLengthData::Corrupt;
        } else if (code == kDelta) {
            if (at + 2 > data.size())
                break;
            x += ByteAt(data, at), row += ByteAt(data, at + 1);
            at += 2;
        } else {
            // code pixels given literally, padded to a whole 16-bit word
            const std::size_t literal = fourBit ? (code + 1) / 2 : code;
            at += (literal + 1) / 2 * 2;
            if (at > data.size())
                break;
            x += code;
        }
        if (x > width || row > rows)
            return RunLengthData::Corrupt;
    }
    return RunLengthData::CutShort;
}

// Qt fills rows missing from a short file with black and reports success.
void CheckBmpPixelData(std::string_view bytes, const BmpHeader& header)
{
    const std::uint32_t pixelOffset = ReadLittleEndian32(bytes, 10);
    if (pixelOffset > bytes.size())
        FailBmpTruncated();
    if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
        const RunLengthData data = CheckRunLengthData(bytes.substr(pixelOffset), header.width,
            std::llabs(header.height), header.compression == kBmpRle4);
        if (data == RunLengthData::CutShort)
            FailBmpTruncated();
        if (data == RunLengthData::Corrupt)
            throw EInvalidGraphic("BMP image data is corrupt");
        return;
    }
    if (!IsUncompressed(header.compression))
        return;
    const std::uint64_t rowStride
        = (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
    if (!Fits(bytes, pixelOffset, rowStride * static_cast<std::uint64_t>(std::llabs(header.height))))
        FailBmpTruncated();
}

// The size an icon entry's own header declares: a PNG's IHDR or a DIB whose height counts
// the colour rows and the mask rows.
void CheckIcoEntrySize(std::string_view image)
{
    if (image.starts_with(kPngSignature)) {
        if (image.size() < kPngHeaderEnd)
            FailIcoInvalid();
        CheckImageSize("ICO", ReadBigEndian32(image, 16), ReadBigEndian32(image, 20), kMaxDecodedPixels);
    } else {
        if (image.size() < kBmpInfoHeaderSize)
            FailIcoInvalid();
        CheckImageSize("ICO", ReadLittleEndianSigned32(image, 4), ReadLittleEndianSigned32(image, 8) / 2,
            kMaxDecodedPixels);
    }
}

void CheckIcoDirectory(std::string_view bytes)
{
    constexpr std::uint32_t kIconType = 1;
    constexpr std::uint32_t kCursorType = 2;
    if (bytes.size() < kIcoDirectorySize || ReadLittleEndian16(bytes, 0) != 0
        || (ReadLittleEndian16(bytes, 2) != kIconType && ReadLittleEndian16(bytes, 2) != kCursorType))
        FailIcoInvalid();
    const std::uint32_t count = ReadLittleEndian16(bytes, 4);
    if (count == 0)
        throw EInvalidGraphic("ICO file holds no image");
    if (!Fits(bytes, kIcoDirectorySize, std::uint64_t { count } * kIcoEntrySize))
        FailIcoTruncated();
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = kIcoDirectorySize + index * kIcoEntrySize;
        const std::uint32_t length = ReadLittleEndian32(bytes, entry + 8);
        const std::uint32_t offset = ReadLittleEndian32(bytes, entry + 12);
        if (!Fits(bytes, offset, length))
            FailIcoTruncated();
        CheckIcoEntrySize(bytes.substr(offset, length));
    }
}

} // namespace

QImage DecodeBmp(std::string_view bytes)
{
    if (!bytes.starts_with("BM"))
        throw EInvalidGraphic("Invalid BMP image");
    if (bytes.size() < kBmpFileHeaderSize + 4)
        FailBmpTruncated();
    const BmpHeader header = ReadBmpHeader(bytes);
    CheckImageSize("BMP", header.width, std::llabs(header.height), kMaxDecodedPixels);
    CheckBmpPixelData(bytes, header);
    return ReadWithQt(bytes, "bmp", "BMP");
}

QImage DecodeIco(std::string_view bytes)
{
    CheckIcoDirectory(bytes);
    return ReadWithQt(bytes, "ico", "ICO");
}

} // namespace platform::codecs
