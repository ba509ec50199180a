// BMP and ICO: their headers checked against the data, then their bitmaps decoded row by row
// into the reduced size (an icon's PNG entry by the PNG decoder).

#include "DibRows_p.h"
#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <algorithm>
#include <array>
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
constexpr std::size_t kBmpColoursUsedField = kBmpFileHeaderSize + 32;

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

// A short file would leave rows missing; run-length codes are checked as they are decoded.
void CheckBmpPixelData(long long fileSize, const BmpHeader& header)
{
    const auto size = static_cast<std::uint64_t>(fileSize);
    if (header.pixelOffset > size)
        FailBmpTruncated();
    if (!IsUncompressed(header.compression))
        return;
    const std::uint64_t rowStride
        = (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
    if (rowStride * static_cast<std::uint64_t>(std::llabs(header.height)) > size - header.pixelOffset)
        FailBmpTruncated();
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

constexpr std::uint32_t kBmpBitCounts[] = { 1, 4, 8, 16, 24, 32 };
constexpr std::array<std::uint32_t, 4> kRgb555Masks { 0x7C00, 0x03E0, 0x001F, 0 };
constexpr std::array<std::uint32_t, 4> kBgrxMasks { 0xFF0000, 0xFF00, 0xFF, 0 };
constexpr std::size_t kBmpV3HeaderSize = 56; // with the alpha mask

// The colour masks of 16- and 32-bit pixels: the defaults, or those of the header or after it.
std::array<std::uint32_t, 4> MasksOf(std::string_view bytes, const BmpHeader& header)
{
    std::array<std::uint32_t, 4> masks = header.bitCount == 16 ? kRgb555Masks : kBgrxMasks;
    const bool fields = header.compression == kBmpBitFields || header.compression == kBmpAlphaBitFields;
    if (!fields || header.infoSize < kBmpInfoHeaderSize)
        return masks;
    constexpr std::size_t at = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    const std::size_t count
        = header.compression == kBmpAlphaBitFields || header.infoSize >= kBmpV3HeaderSize ? 4 : 3;
    for (std::size_t i = 0; i < count; ++i)
        masks[i] = ReadLittleEndian32(bytes, at + i * 4);
    return masks;
}

// Everything before the pixels (the headers, the colour masks, the palette) a bitmap can need.
constexpr std::uint64_t kMaxBmpHead = 1 << 20;

// A bitmap file opened: its pixels' rows are read from the source as they are decoded; run-length
// codes are held whole.
struct BmpFile {
    std::string head;
    std::string runLengthCodes;
    std::size_t runLengthBytes = 0;
    Dib dib;
};

// The bytes before the pixels, as far as the header's own size reaches at least.
std::string BmpHead(ByteSource& source)
{
    const std::string start = source.Head(kBmpFileHeaderSize + 4);
    if (!start.starts_with("BM"))
        throw EInvalidGraphic(TranslatedText("Pictures", "Invalid BMP image"));
    if (start.size() < kBmpFileHeaderSize + 4)
        FailBmpTruncated();
    const std::uint64_t headersEnd = kBmpFileHeaderSize
        + std::uint64_t { ReadLittleEndian32(start, kBmpFileHeaderSize) } + kBmpRgbaMasksSize;
    return source.Head(static_cast<std::size_t>(std::min(
        std::max<std::uint64_t>(ReadLittleEndian32(start, kBmpPixelOffsetField), headersEnd), kMaxBmpHead)));
}

// Reads the run-length codes only for a decode: the header tells how much of the file they take.
void OpenBmp(ByteSource& source, BmpFile& file, bool forDecode)
{
    file.head = BmpHead(source);
    const std::string_view bytes = file.head;
    const BmpHeader header = ReadBmpHeader(bytes);
    CheckImageSize("BMP", header.width, std::llabs(header.height), kMaxDecodedPixels);
    CheckBmpHeaderExtent(header);
    const bool runLength = header.compression == kBmpRle8 || header.compression == kBmpRle4;
    if (std::find(std::begin(kBmpBitCounts), std::end(kBmpBitCounts), header.bitCount)
            == std::end(kBmpBitCounts)
        || (!runLength && !IsUncompressed(header.compression))
        || (runLength && header.bitCount != (header.compression == kBmpRle8 ? 8u : 4u)))
        throw EInvalidGraphic("Invalid BMP image");
    CheckBmpPixelData(source.Size(), header);
    Dib& dib = file.dib;
    dib.width = static_cast<int>(header.width);
    dib.height = static_cast<int>(std::llabs(header.height));
    dib.topDown = header.height < 0;
    dib.bitCount = header.bitCount;
    dib.compression = header.compression;
    dib.masks = MasksOf(bytes, header);
    if (header.bitCount <= 8) {
        std::size_t paletteStart = kBmpFileHeaderSize + header.infoSize;
        if (header.infoSize == kBmpInfoHeaderSize && header.compression == kBmpBitFields)
            paletteStart += kBmpRgbMasksSize;
        dib.paletteEntrySize = header.infoSize == kBmpCoreHeaderSize ? 3 : 4;
        dib.palette = bytes.substr(paletteStart, header.pixelOffset - paletteStart);
        // The colours the header says it uses, at most those its pixels can name, must be there.
        const std::uint32_t used
            = header.infoSize >= kBmpInfoHeaderSize ? ReadLittleEndian32(bytes, kBmpColoursUsedField) : 0;
        const std::uint64_t colours
            = std::min<std::uint64_t>(used ? used : 1u << header.bitCount, 1u << header.bitCount);
        if (dib.palette.size() < colours * dib.paletteEntrySize)
            throw EInvalidGraphic("Invalid BMP image");
    }
    dib.pixels = &source;
    dib.pixelStart = header.pixelOffset;
    file.runLengthBytes = runLength ? static_cast<std::size_t>(source.Size() - header.pixelOffset) : 0;
    if (runLength && forDecode) {
        file.runLengthCodes.resize(file.runLengthBytes);
        source.Seek(header.pixelOffset);
        file.runLengthCodes.resize(source.Read(file.runLengthCodes.data(), file.runLengthCodes.size()));
        dib.runLengthCodes = file.runLengthCodes;
    }
}

struct IcoEntry {
    std::string_view bytes;
    bool png;
};

IcoEntry FirstIcoEntry(std::string_view bytes)
{
    CheckIcoDirectory(bytes);
    const std::uint32_t length = ReadLittleEndian32(bytes, kIcoDirectorySize + 8);
    const std::uint32_t offset = ReadLittleEndian32(bytes, kIcoDirectorySize + 12);
    const std::string_view image = bytes.substr(offset, length);
    return { image, image.starts_with(kPngSignature) };
}

// The bitmap of an icon's entry, its rows read from pixels, the entry's own bytes.
Dib IcoDib(std::string_view image, ByteSource& pixels)
{
    Dib dib;
    dib.width = static_cast<int>(ReadLittleEndianSigned32(image, 4));
    dib.height = static_cast<int>(ReadLittleEndianSigned32(image, 8) / 2);
    dib.bitCount = ReadLittleEndian16(image, 14);
    dib.iconMask = true;
    // An icon's 32-bit pixels hold their alpha.
    dib.masks = { 0xFF0000, 0xFF00, 0xFF, dib.bitCount == 32 ? 0xFF000000u : 0u };
    const std::uint32_t headerSize = ReadLittleEndian32(image, 0);
    const std::uint32_t coloursUsed = ReadLittleEndian32(image, 32);
    const std::size_t colours = dib.bitCount > 8 ? 0 : coloursUsed ? coloursUsed : 1u << dib.bitCount;
    dib.palette = image.substr(headerSize, colours * 4);
    dib.pixels = &pixels;
    dib.pixelStart = static_cast<long long>(headerSize + colours * 4);
    return dib;
}

RasterInfo InfoOf(const Dib& dib)
{
    return { dib.width, dib.height, DibHasAlpha(dib) };
}

// The row buffers of a bitmap: its pixels and palette indices, a run-length row, and the
// decoder's own small objects.
std::size_t DibPeakBytes(const RasterInfo& info, QSize output)
{
    constexpr std::size_t kDecoderBytes = 16 * 1024;
    return BoxScaler::PeakBytes(QSize(info.width, info.height), output, 1)
        + static_cast<std::size_t>(info.width) * (sizeof(QRgb) + 1) + 256 * sizeof(QRgb) + kDecoderBytes;
}

QImage DecodeDib(std::string_view name, const Dib& dib, int minWidth, int minHeight)
{
    const RasterInfo info = InfoOf(dib);
    const QSize source(info.width, info.height);
    const QSize output = ReducedSize(source, minWidth, minHeight);
    CheckDecodeFits(name, DibPeakBytes(info, output), info);
    BoxScaler scaler(source, output, info.hasAlpha ? SourceAlpha::Straight : SourceAlpha::None);
    ReadDibRows(dib, scaler);
    if (!scaler.Complete())
        throw EInvalidGraphic(String(name) + " image data is corrupt");
    return scaler.Take();
}

} // namespace

RasterInfo ReadBmpInfo(ByteSource& source)
{
    BmpFile file;
    OpenBmp(source, file, false);
    RasterInfo info = InfoOf(file.dib);
    info.heldBytes = file.runLengthBytes;
    return info;
}

std::size_t BmpPeakBytes(const RasterInfo& info, QSize output)
{
    return DibPeakBytes(info, output) + info.heldBytes;
}

QImage DecodeBmpReduced(ByteSource& source, int minWidth, int minHeight)
{
    BmpFile file;
    OpenBmp(source, file, true);
    return DecodeDib("BMP", file.dib, minWidth, minHeight);
}

RasterInfo ReadIcoInfo(std::string_view bytes)
{
    const IcoEntry entry = FirstIcoEntry(bytes);
    MemorySource image(entry.bytes);
    return entry.png ? ReadPngInfo(image) : InfoOf(IcoDib(entry.bytes, image));
}

std::size_t IcoPeakBytes(const RasterInfo& info, QSize output)
{
    return std::max(PngPeakBytes(info, output), DibPeakBytes(info, output));
}

QImage DecodeIcoReduced(std::string_view bytes, int minWidth, int minHeight)
{
    const IcoEntry entry = FirstIcoEntry(bytes);
    MemorySource image(entry.bytes);
    return entry.png ? DecodePng(image, minWidth, minHeight)
                     : DecodeDib("ICO", IcoDib(entry.bytes, image), minWidth, minHeight);
}

QImage DecodeBmp(std::string_view bytes)
{
    MemorySource source(bytes);
    return DecodeBmpReduced(source, 0, 0);
}

QImage DecodeIco(std::string_view bytes)
{
    return DecodeIcoReduced(bytes, 0, 0);
}

} // namespace platform::codecs
