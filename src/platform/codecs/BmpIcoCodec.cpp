#include "BmpRunLength_p.h"
#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "QtImageReading_p.h"
#include "Translation_p.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace platform::codecs {

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpCoreHeaderSize = 12;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
// Compressions whose pixel data has a fixed size: BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS.
constexpr std::uint32_t kBmpUncompressed[] = { 0, 3, 6 };
constexpr std::uint32_t kBmpRle8 = 1;
constexpr std::uint32_t kBmpRle4 = 2;
constexpr std::uint32_t kBmpBitFields = 3;
constexpr std::uint32_t kBmpAlphaBitFields = 6;
constexpr std::size_t kBmpRgbMasksSize = 12;
constexpr std::size_t kBmpRgbaMasksSize = 16;
constexpr std::size_t kBmpPixelOffsetField = 10;

constexpr std::size_t kIcoDirectorySize = 6;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::uint32_t kIcoBitCounts[] = { 1, 4, 8, 16, 24, 32 };
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kPngHeaderEnd = 24; // signature, IHDR length and type, width, height

[[noreturn]] void FailBmpTruncated()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "BMP file is truncated"));
}
[[noreturn]] void FailIcoTruncated()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "ICO file is truncated"));
}
[[noreturn]] void FailIcoInvalid()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "Invalid ICO image"));
}

// Whether [offset, offset + length) lies within bytes, without overflow.
bool Fits(std::string_view bytes, std::uint64_t offset, std::uint64_t length)
{
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

QImage ReadWithQt(std::string_view bytes, const char* format, std::string_view name)
{
    return QtImageReader(bytes, format).Read(name);
}

struct BmpHeader {
    std::uint32_t infoSize;
    long long width;
    long long height; // negative for rows stored top-down
    std::uint32_t bitCount;
    std::uint32_t compression;
    std::uint32_t pixelOffset;
};

BmpHeader ReadBmpHeader(std::string_view bytes)
{
    const std::uint32_t infoSize = ReadLittleEndian32(bytes, kBmpFileHeaderSize);
    if (!Fits(bytes, kBmpFileHeaderSize, infoSize))
        FailBmpTruncated();
    constexpr std::size_t info = kBmpFileHeaderSize + 4;
    const std::uint32_t pixelOffset = ReadLittleEndian32(bytes, kBmpPixelOffsetField);
    if (infoSize == kBmpCoreHeaderSize)
        return { infoSize, ReadLittleEndian16(bytes, info), ReadLittleEndian16(bytes, info + 2),
            ReadLittleEndian16(bytes, info + 6), 0, pixelOffset };
    if (infoSize >= kBmpInfoHeaderSize)
        return { infoSize, ReadLittleEndianSigned32(bytes, info), ReadLittleEndianSigned32(bytes, info + 4),
            ReadLittleEndian16(bytes, info + 10), ReadLittleEndian32(bytes, info + 12), pixelOffset };
    throw EInvalidGraphic(TranslatedText("Pictures", "Invalid BMP image"));
}

bool IsUncompressed(std::uint32_t compression)
{
    for (const std::uint32_t kind : kBmpUncompressed)
        if (compression == kind)
            return true;
    return false;
}

// The pixel data starts after the headers (and the colour masks a plain info header is followed
// by). Qt reads the header's fields from whatever bytes follow the file header, so pixels that
// overlap it are read as fields and drawn as a wrong picture.
void CheckBmpHeaderExtent(const BmpHeader& header)
{
    std::uint64_t headersEnd = kBmpFileHeaderSize + std::uint64_t { header.infoSize };
    if (header.infoSize == kBmpInfoHeaderSize && header.compression == kBmpBitFields)
        headersEnd += kBmpRgbMasksSize;
    if (header.infoSize == kBmpInfoHeaderSize && header.compression == kBmpAlphaBitFields)
        headersEnd += kBmpRgbaMasksSize;
    if (header.pixelOffset < headersEnd)
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures",
                       "BMP header overlaps its pixel data (header ends at %1, pixels start at %2)"),
                { std::to_string(headersEnd), std::to_string(header.pixelOffset) }));
}

// Qt fills rows missing from a short file with black and reports success. Returns the bytes Qt
// is to read: the file's, or with run-length codes clipped to their rows.
std::string_view CheckBmpPixelData(std::string_view bytes, const BmpHeader& header, std::string& rewritten)
{
    if (header.pixelOffset > bytes.size())
        FailBmpTruncated();
    if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
        RunLengthData data = ClipRunLengthData(bytes.substr(header.pixelOffset), header.width,
            std::llabs(header.height), header.compression == kBmpRle4);
        if (data.state == RunLengthState::CutShort)
            FailBmpTruncated();
        if (data.state == RunLengthState::Corrupt)
            throw EInvalidGraphic(TranslatedText("Pictures", "BMP image data is corrupt"));
        rewritten = std::string(bytes.substr(0, header.pixelOffset)) + data.clipped;
        return rewritten;
    }
    if (!IsUncompressed(header.compression))
        return bytes;
    const std::uint64_t rowStride
        = (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
    if (!Fits(bytes, header.pixelOffset, rowStride * static_cast<std::uint64_t>(std::llabs(header.height))))
        FailBmpTruncated();
    return bytes;
}

// An icon's bitmap: an info header whose height counts the colour rows and the mask rows, the
// palette, then the colour rows. Qt takes a bit count of 0 from the directory entry and reads
// rows past the entry's end from whatever follows, so both are refused here.
void CheckIcoBitmapEntry(std::string_view image)
{
    if (image.size() < kBmpInfoHeaderSize)
        FailIcoInvalid();
    const long long width = ReadLittleEndianSigned32(image, 4);
    const long long height = ReadLittleEndianSigned32(image, 8) / 2;
    CheckImageSize("ICO", width, height, kMaxDecodedPixels);
    const std::uint32_t bitCount = ReadLittleEndian16(image, 14);
    if (std::find(std::begin(kIcoBitCounts), std::end(kIcoBitCounts), bitCount) == std::end(kIcoBitCounts))
        throw EInvalidGraphic(Filled(
            TranslatedText("Pictures", "Invalid ICO image bit count (%1)"), { std::to_string(bitCount) }));
    const std::uint32_t headerSize = ReadLittleEndian32(image, 0);
    const std::uint32_t coloursUsed = ReadLittleEndian32(image, 32);
    const std::uint64_t colours = bitCount > 8 ? 0 : coloursUsed ? coloursUsed : 1u << bitCount;
    const std::uint64_t rowStride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    if (headerSize < kBmpInfoHeaderSize
        || !Fits(image, headerSize, colours * 4 + rowStride * static_cast<std::uint64_t>(height)))
        throw EInvalidGraphic(
            TranslatedText("Pictures", "ICO image is larger than its directory entry says"));
}

// What an icon entry's own header declares: a PNG's IHDR, or a bitmap.
void CheckIcoEntry(std::string_view image)
{
    if (image.starts_with(kPngSignature)) {
        if (image.size() < kPngHeaderEnd)
            FailIcoInvalid();
        CheckImageSize("ICO", ReadBigEndian32(image, 16), ReadBigEndian32(image, 20), kMaxDecodedPixels);
    } else {
        CheckIcoBitmapEntry(image);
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
        throw EInvalidGraphic(TranslatedText("Pictures", "ICO file holds no image"));
    if (!Fits(bytes, kIcoDirectorySize, std::uint64_t { count } * kIcoEntrySize))
        FailIcoTruncated();
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = kIcoDirectorySize + index * kIcoEntrySize;
        const std::uint32_t length = ReadLittleEndian32(bytes, entry + 8);
        const std::uint32_t offset = ReadLittleEndian32(bytes, entry + 12);
        if (!Fits(bytes, offset, length))
            FailIcoTruncated();
        CheckIcoEntry(bytes.substr(offset, length));
    }
}

} // namespace

QImage DecodeBmp(std::string_view bytes)
{
    if (!bytes.starts_with("BM"))
        throw EInvalidGraphic(TranslatedText("Pictures", "Invalid BMP image"));
    if (bytes.size() < kBmpFileHeaderSize + 4)
        FailBmpTruncated();
    const BmpHeader header = ReadBmpHeader(bytes);
    CheckImageSize("BMP", header.width, std::llabs(header.height), kMaxDecodedPixels);
    CheckBmpHeaderExtent(header);
    std::string rewritten;
    return ReadWithQt(CheckBmpPixelData(bytes, header, rewritten), "bmp", "BMP");
}

QImage DecodeIco(std::string_view bytes)
{
    CheckIcoDirectory(bytes);
    return ReadWithQt(bytes, "ico", "ICO");
}

} // namespace platform::codecs
