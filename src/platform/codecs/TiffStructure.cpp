/*
 * Checks that the image data of a TIFF file's first page lies whole within the bytes, without
 * decoding it. The directory is scanned for an array of strip or tile offsets and an array of
 * sizes, then each offset is paired with the size at the same index. Ranges are tested with Fits
 * before they are read, because the reader leaves that to its callers.
 */
#include "ImageStructure_p.h"

#include "TiffReader_p.h"

#include <cstdint>
#include <optional>

namespace platform::codecs {

namespace {

constexpr std::uint32_t kStripOffsets = 273;
constexpr std::uint32_t kStripByteCounts = 279;
constexpr std::uint32_t kTileOffsets = 324;
constexpr std::uint32_t kTileByteCounts = 325;
constexpr std::uint32_t kShort = 3, kLong = 4, kLong8 = 16;

// One directory entry's array of offsets or sizes.
struct TiffArray {
    std::size_t at = 0; // where the values are
    std::uint64_t count = 0;
    std::size_t valueSize = 0;
};

std::optional<TiffArray> ReadArray(const TiffReader& tiff, std::size_t entry)
{
    const std::uint32_t type = static_cast<std::uint32_t>(tiff.Field(entry + 2, 2));
    const std::size_t valueSize = type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
    if (valueSize == 0)
        return std::nullopt;
    const std::uint64_t count = tiff.Field(entry + 4, tiff.OffsetSize());
    // Two shorts take 4 bytes, so in classic TIFF they sit in this field itself; three take 6, so
    // the field holds the offset of the array instead. BigTIFF has room for 8 bytes here.
    const std::size_t field = entry + 4 + tiff.OffsetSize();
    // Keeps the products below from wrapping round to a small number that would pass Fits.
    if (count > UINT64_MAX / valueSize)
        return std::nullopt;
    // Values that fit in the entry's value field are stored there.
    const std::uint64_t at
        = count * valueSize <= tiff.OffsetSize() ? field : tiff.Field(field, tiff.OffsetSize());
    if (!tiff.Fits(at, count * valueSize))
        return std::nullopt;
    return TiffArray { static_cast<std::size_t>(at), count, valueSize };
}

} // namespace

Completeness CheckTiffFirstPage(std::string_view bytes)
{
    TiffReader tiff(bytes);
    std::uint64_t directory = 0;
    if (bytes.size() < 8 || !tiff.Start(directory))
        return bytes.size() < 8 ? Completeness::Truncated : Completeness::Malformed;
    if (!tiff.Fits(directory, tiff.CountSize()))
        return Completeness::Truncated;
    const std::uint64_t entries = tiff.Field(static_cast<std::size_t>(directory), tiff.CountSize());
    // The division bounds entries first, so the product after it cannot wrap: 1000 bytes of
    // classic TIFF have room for at most 83 entries of 12 bytes.
    if (entries > bytes.size() / tiff.EntrySize()
        || !tiff.Fits(directory + tiff.CountSize(), entries * tiff.EntrySize()))
        return Completeness::Truncated;
    std::optional<TiffArray> offsets, sizes;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry
            = static_cast<std::size_t>(directory + tiff.CountSize() + i * tiff.EntrySize());
        const std::uint32_t tag = static_cast<std::uint32_t>(tiff.Field(entry, 2));
        if (tag == kStripOffsets || tag == kTileOffsets) {
            if (!(offsets = ReadArray(tiff, entry)))
                return Completeness::Truncated;
        } else if (tag == kStripByteCounts || tag == kTileByteCounts) {
            if (!(sizes = ReadArray(tiff, entry)))
                return Completeness::Truncated;
        }
    }
    if (!offsets || !sizes || offsets->count != sizes->count)
        return Completeness::Malformed;
    // ReadArray found both arrays whole within the bytes, so count is bounded by the file's size
    // and these reads need no check; only the ranges they describe do.
    for (std::uint64_t i = 0; i < offsets->count; ++i) {
        const std::uint64_t at = tiff.Field(offsets->at + i * offsets->valueSize, offsets->valueSize);
        const std::uint64_t length = tiff.Field(sizes->at + i * sizes->valueSize, sizes->valueSize);
        if (!tiff.Fits(at, length))
            return Completeness::Truncated;
    }
    return Completeness::Complete;
}

} // namespace platform::codecs
