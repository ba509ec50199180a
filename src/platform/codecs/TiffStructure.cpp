#include "ImageStructure_p.h"

#include "TiffReader_p.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::codecs {

namespace {

constexpr std::uint32_t kStripOffsets = 273;
constexpr std::uint32_t kStripByteCounts = 279;
constexpr std::uint32_t kTileOffsets = 324;
constexpr std::uint32_t kTileByteCounts = 325;
constexpr std::uint32_t kShort = 3, kLong = 4, kLong8 = 16;

// Directories with more entries than any tag set has are no TIFF's.
constexpr std::uint64_t kMaxEntries = 65535;
// Offsets and sizes of strips or tiles looked through at once.
constexpr std::uint64_t kValuesAtOnce = 8192;

// One directory entry's array of offsets or sizes.
struct TiffArray {
    std::uint64_t at = 0; // where the values are in the file
    std::uint64_t count = 0;
    std::size_t valueSize = 0;
};

class TiffPieces {
public:
    explicit TiffPieces(ByteSource& source)
        : FSource(source)
        , FSize(static_cast<std::uint64_t>(source.Size()))
    {
    }
    bool Fits(std::uint64_t at, std::uint64_t length) const { return at <= FSize && length <= FSize - at; }
    std::uint64_t Size() const { return FSize; }
    // The bytes at at, which must fit; false when the data ended before them.
    bool Read(std::uint64_t at, std::uint64_t length, std::string& into)
    {
        into.resize(static_cast<std::size_t>(length));
        FSource.Seek(static_cast<long long>(at));
        return FSource.Read(into.data(), into.size()) == into.size();
    }

private:
    ByteSource& FSource;
    std::uint64_t FSize;
};

// The entry at entry in directory, whose entries begin at entriesAt in the file.
std::optional<TiffArray> ReadArray(
    const TiffReader& directory, std::size_t entry, std::uint64_t entriesAt, const TiffPieces& file)
{
    const std::uint32_t type = static_cast<std::uint32_t>(directory.Field(entry + 2, 2));
    const std::size_t valueSize = type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
    if (valueSize == 0)
        return std::nullopt;
    const std::uint64_t count = directory.Field(entry + 4, directory.OffsetSize());
    const std::size_t field = entry + 4 + directory.OffsetSize();
    if (count > UINT64_MAX / valueSize)
        return std::nullopt;
    // Values that fit in the entry's value field are stored there.
    const std::uint64_t at = count * valueSize <= directory.OffsetSize()
        ? entriesAt + field
        : directory.Field(field, directory.OffsetSize());
    if (!file.Fits(at, count * valueSize))
        return std::nullopt;
    return TiffArray { at, count, valueSize };
}

// Whether every strip or tile the arrays tell lies within the file; nothing when the file ended
// while they were read.
std::optional<bool> StripsFit(
    const TiffReader& tiff, const TiffArray& offsets, const TiffArray& sizes, TiffPieces& file)
{
    std::string offsetBytes, sizeBytes;
    for (std::uint64_t first = 0; first < offsets.count; first += kValuesAtOnce) {
        const std::uint64_t count = std::min(kValuesAtOnce, offsets.count - first);
        if (!file.Read(offsets.at + first * offsets.valueSize, count * offsets.valueSize, offsetBytes)
            || !file.Read(sizes.at + first * sizes.valueSize, count * sizes.valueSize, sizeBytes))
            return std::nullopt;
        const TiffReader offsetValues = tiff.Piece(offsetBytes), sizeValues = tiff.Piece(sizeBytes);
        for (std::uint64_t i = 0; i < count; ++i)
            if (!file.Fits(
                    offsetValues.Field(static_cast<std::size_t>(i * offsets.valueSize), offsets.valueSize),
                    sizeValues.Field(static_cast<std::size_t>(i * sizes.valueSize), sizes.valueSize)))
                return false;
    }
    return true;
}

} // namespace

Completeness CheckTiffFirstPage(ByteSource& source)
{
    TiffPieces file(source);
    const std::string header = source.Head(16);
    TiffReader tiff(header);
    std::uint64_t directory = 0;
    if (file.Size() < 8 || !tiff.Start(directory))
        return file.Size() < 8 ? Completeness::Truncated : Completeness::Malformed;
    std::string countBytes;
    if (!file.Fits(directory, tiff.CountSize()) || !file.Read(directory, tiff.CountSize(), countBytes))
        return Completeness::Truncated;
    const std::uint64_t entries = tiff.Piece(countBytes).Field(0, tiff.CountSize());
    const std::uint64_t entriesAt = directory + tiff.CountSize();
    if (entries > kMaxEntries)
        return Completeness::Malformed;
    std::string entryBytes;
    if (!file.Fits(entriesAt, entries * tiff.EntrySize())
        || !file.Read(entriesAt, entries * tiff.EntrySize(), entryBytes))
        return Completeness::Truncated;
    const TiffReader directoryEntries = tiff.Piece(entryBytes);
    std::optional<TiffArray> offsets, sizes;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = static_cast<std::size_t>(i * tiff.EntrySize());
        const std::uint32_t tag = static_cast<std::uint32_t>(directoryEntries.Field(entry, 2));
        if (tag == kStripOffsets || tag == kTileOffsets) {
            if (!(offsets = ReadArray(directoryEntries, entry, entriesAt, file)))
                return Completeness::Truncated;
        } else if (tag == kStripByteCounts || tag == kTileByteCounts) {
            if (!(sizes = ReadArray(directoryEntries, entry, entriesAt, file)))
                return Completeness::Truncated;
        }
    }
    if (!offsets || !sizes || offsets->count != sizes->count)
        return Completeness::Malformed;
    const std::optional<bool> fit = StripsFit(tiff, *offsets, *sizes, file);
    return fit.value_or(false) ? Completeness::Complete : Completeness::Truncated;
}

} // namespace platform::codecs
