/*
 * Decodes a bitmap's stored rows one at a time and hands each to the scaler under its row number
 * in the picture. ReadDibRows takes one of two paths: run-length codes are expanded to palette
 * indices by ReadRunLengthData, while plain rows are read from the source at computed offsets.
 * Both go through one RowDecoder, whose single row buffer is overwritten by the next row, so each
 * row has to reach the scaler before another is decoded.
 */
#include "DibRows_p.h"

#include "BmpRunLength_p.h"
#include "CodecMessages_p.h"
#include "ImageHeaderFields_p.h"
#include "Translation_p.h"

#include <bit>
#include <vector>

namespace platform::codecs {

namespace {

constexpr std::uint32_t kRle8 = 1, kRle4 = 2;

std::size_t RowStride(long long width, std::uint32_t bitCount)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes.
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

std::vector<QRgb> PaletteOf(const Dib& dib)
{
    // There are 256 entries whatever the file supplies, so any byte is a valid index; those the
    // palette lacks stay opaque black.
    std::vector<QRgb> colours(256, 0xFF000000u);
    const std::size_t count = std::min<std::size_t>(256, dib.palette.size() / dib.paletteEntrySize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * dib.paletteEntrySize;
        // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
        colours[i] = qRgb(ByteAt(dib.palette, at + 2), ByteAt(dib.palette, at + 1), ByteAt(dib.palette, at));
    }
    return colours;
}

// One channel of a bit-field pixel, widened to 8 bits.
int Channel(std::uint32_t pixel, std::uint32_t mask)
{
    // A missing channel has to leave here, since a zero mask would make the division below one by
    // zero.
    if (mask == 0)
        return 0;
    // Mask 0x07E0 gives shift 5 and a maximum of 63, so a stored 32 becomes 32 * 255 / 63 = 129,
    // and 63 becomes 255.
    const int shift = std::countr_zero(mask);
    const std::uint32_t most = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / most);
}

// Turns one stored row at a time into pixels. It keeps a reference to the Dib, which must outlive
// it, and the pointers it returns are valid only until the next row is decoded.
class RowDecoder {
public:
    explicit RowDecoder(const Dib& dib)
        : FDib(dib)
        , FPalette(dib.bitCount <= 8 ? PaletteOf(dib) : std::vector<QRgb>())
        , FRow(static_cast<std::size_t>(dib.width))
    {
    }

    // The picture's row of a stored row, and the stored row as pixels.
    int PictureRow(long long stored) const
    {
        // Bottom-up is the usual order: with height 100, stored row 0 is picture row 99.
        return static_cast<int>(FDib.topDown ? stored : FDib.height - 1 - stored);
    }

    QRgb* FromIndices(const std::uint8_t* indices)
    {
        // Takes one byte per pixel. The palette is filled only for depths of up to 8 bits.
        for (int x = 0; x < FDib.width; ++x)
            FRow[static_cast<std::size_t>(x)] = FPalette[indices[x]];
        return FRow.data();
    }

    QRgb* FromStored(std::string_view row)
    {
        const std::uint32_t bits = FDib.bitCount;
        for (int x = 0; x < FDib.width; ++x) {
            QRgb& out = FRow[static_cast<std::size_t>(x)];
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            if (bits <= 8) {
                const unsigned byte = ByteAt(row, bit / 8);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, so the low half.
                out = FPalette[byte >> (8 - bits - bit % 8) & ((1u << bits) - 1)];
            } else if (bits == 24) {
                out = qRgb(ByteAt(row, bit / 8 + 2), ByteAt(row, bit / 8 + 1), ByteAt(row, bit / 8));
            } else {
                const std::uint32_t pixel
                    = bits == 16 ? ReadLittleEndian16(row, bit / 8) : ReadLittleEndian32(row, bit / 8);
                const auto& m = FDib.masks;
                // Without an alpha mask the pixel is opaque, not transparent as Channel's 0 would
                // make it.
                out = qRgba(Channel(pixel, m[0]), Channel(pixel, m[1]), Channel(pixel, m[2]),
                    m[3] ? Channel(pixel, m[3]) : 255);
            }
        }
        return FRow.data();
    }

    // An icon's mask: a set bit leaves the pixel transparent.
    void ApplyMask(std::string_view mask)
    {
        // Mask bits also run from the highest down; a masked pixel loses its colour as well as its
        // alpha.
        for (int x = 0; x < FDib.width; ++x)
            if (ByteAt(mask, static_cast<std::size_t>(x) / 8) >> (7 - x % 8) & 1)
                FRow[static_cast<std::size_t>(x)] = 0;
    }

private:
    const Dib& FDib;
    std::vector<QRgb> FPalette;
    std::vector<QRgb> FRow;
};

} // namespace

bool DibHasAlpha(const Dib& dib)
{
    return dib.iconMask || ((dib.bitCount == 16 || dib.bitCount == 32) && dib.masks[3] != 0);
}

void ReadDibRows(const Dib& dib, BoxScaler& scaler)
{
    RowDecoder decoder(dib);
    if (dib.compression == kRle8 || dib.compression == kRle4) {
        const RunLengthState state = ReadRunLengthData(dib.runLengthCodes, dib.width, dib.height,
            dib.compression == kRle4, [&](long long row, const std::uint8_t* indices) {
                scaler.Add(decoder.PictureRow(row), decoder.FromIndices(indices), dib.width);
            });
        // Rows decoded before the break have already gone to the scaler, so its contents are
        // incomplete when this raises.
        if (state == RunLengthState::CutShort)
            RaiseTruncated("BMP");
        if (state == RunLengthState::Corrupt)
            throw EInvalidGraphic(CorruptDataText("BMP"));
        return;
    }
    const std::size_t stride = RowStride(dib.width, dib.bitCount);
    const std::size_t maskStride = RowStride(dib.width, 1);
    // The mask rows follow the last colour row. For 32x32 at 24 bits the strides are 96 and 4
    // bytes, so the mask starts 3072 bytes after pixelStart.
    const long long maskStart
        = dib.pixelStart + static_cast<long long>(stride) * static_cast<long long>(dib.height);
    // An icon's mask may be missing: the picture is then opaque.
    const bool masked = dib.iconMask && dib.bitCount < 32
        && maskStart + static_cast<long long>(maskStride) * dib.height <= dib.pixels->Size();
    std::string row(stride, '\0'), mask(maskStride, '\0');
    const auto readRow = [&](long long at, std::string& into) {
        // Colour and mask rows are read in turn from two places, so each read has to seek first.
        dib.pixels->Seek(at);
        if (dib.pixels->Read(into.data(), into.size()) != into.size())
            RaiseTruncated(dib.iconMask ? "ICO" : "BMP");
    };
    for (int stored = 0; stored < dib.height; ++stored) {
        readRow(dib.pixelStart + static_cast<long long>(stored) * static_cast<long long>(stride), row);
        QRgb* pixels = decoder.FromStored(row);
        if (masked) {
            // The mask is stored in the same row order as the colours, so both use the stored
            // index.
            readRow(maskStart + static_cast<long long>(stored) * static_cast<long long>(maskStride), mask);
            decoder.ApplyMask(mask);
        }
        scaler.Add(decoder.PictureRow(stored), pixels, dib.width);
    }
}

} // namespace platform::codecs
