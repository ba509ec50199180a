#include "ImageStructure_p.h"

#include "ImageHeaderFields_p.h"

#include <cstdint>
#include <optional>

namespace platform::codecs {

namespace {

constexpr std::uint32_t kStripOffsets = 273;
constexpr std::uint32_t kStripByteCounts = 279;
constexpr std::uint32_t kTileOffsets = 324;
constexpr std::uint32_t kTileByteCounts = 325;
constexpr std::uint32_t kShort = 3, kLong = 4, kLong8 = 16;

// Classic TIFF (32-bit offsets) and BigTIFF (64-bit), in either byte order.
class TiffReader {
public:
    explicit TiffReader(std::string_view bytes)
        : FBytes(bytes)
    {
    }

    // Reads the header; false when it is not one.
    bool Start(std::uint64_t& firstDirectory)
    {
        if (FBytes.starts_with("MM"))
            FBigEndian = true;
        else if (!FBytes.starts_with("II"))
            return false;
        const std::uint64_t version = Field(2, 2);
        FBig = version == 43;
        if (version != 42 && !FBig)
            return false;
        firstDirectory = Field(FBig ? 8 : 4, FBig ? 8 : 4);
        return true;
    }

    std::uint64_t Field(std::size_t at, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t byte = FBigEndian ? at + i : at + size - 1 - i;
            value = value << 8 | ByteAt(FBytes, byte);
        }
        return value;
    }

    std::size_t CountSize() const { return FBig ? 8 : 2; }
    std::size_t EntrySize() const { return FBig ? 20 : 12; }
    std::size_t OffsetSize() const { return FBig ? 8 : 4; }
    bool Fits(std::uint64_t at, std::uint64_t length) const
    {
        return at <= FBytes.size() && length <= FBytes.size() - at;
    }

private:
    std::string_view FBytes;
    bool FBigEndian = false;
    bool FBig = false;
};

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
    const std::size_t field = entry + 4 + tiff.OffsetSize();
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
    for (std::uint64_t i = 0; i < offsets->count; ++i) {
        const std::uint64_t at = tiff.Field(offsets->at + i * offsets->valueSize, offsets->valueSize);
        const std::uint64_t length = tiff.Field(sizes->at + i * sizes->valueSize, sizes->valueSize);
        if (!tiff.Fits(at, length))
            return Completeness::Truncated;
    }
    return Completeness::Complete;
}

} // namespace platform::codecs
