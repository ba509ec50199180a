#include "ExifReader_p.h"

#include "TiffReader_p.h"

#include <cstdint>
#include <optional>

namespace platform::codecs {

namespace {

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint32_t kThumbnailLengthTag = 0x0202;
constexpr std::uint32_t kShortType = 3;
constexpr std::uint32_t kLongType = 4;
constexpr std::size_t kEntrySize = 12;

std::uint32_t Field16(const TiffReader& tiff, std::size_t at)
{
    return static_cast<std::uint32_t>(tiff.Field(at, 2));
}
std::uint32_t Field32(const TiffReader& tiff, std::size_t at)
{
    return static_cast<std::uint32_t>(tiff.Field(at, 4));
}

// An image file directory: a count, that many entries, and the offset of the next one.
struct Ifd {
    std::size_t begin;
    std::size_t entries;

    std::size_t Entry(std::size_t index) const { return begin + 2 + index * kEntrySize; }
    std::size_t NextLink() const { return Entry(entries); }
    bool Contains(std::size_t at) const { return at >= begin && at < NextLink() + 4; }
};

std::optional<Ifd> ReadIfd(const TiffReader& tiff, std::size_t at)
{
    if (!tiff.Fits(at, 2))
        return std::nullopt;
    const Ifd ifd { at, static_cast<std::size_t>(tiff.Field(at, 2)) };
    if (!tiff.Fits(at, ifd.NextLink() + 4 - at))
        return std::nullopt;
    return ifd;
}

// The value of a tag holding one SHORT or LONG, which is all the fields read here hold.
std::optional<std::uint32_t> FindNumber(const TiffReader& tiff, const Ifd& ifd, std::uint32_t tag)
{
    for (std::size_t index = 0; index < ifd.entries; ++index) {
        const std::size_t entry = ifd.Entry(index);
        if (Field16(tiff, entry) != tag)
            continue;
        if (Field32(tiff, entry + 4) != 1)
            return std::nullopt;
        const std::uint32_t type = Field16(tiff, entry + 2);
        if (type == kShortType)
            return Field16(tiff, entry + 8);
        if (type == kLongType)
            return Field32(tiff, entry + 8);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string_view FindThumbnail(const TiffReader& tiff, const Ifd& ifd1)
{
    const std::optional<std::uint32_t> offset = FindNumber(tiff, ifd1, kThumbnailOffsetTag);
    const std::optional<std::uint32_t> length = FindNumber(tiff, ifd1, kThumbnailLengthTag);
    if (!offset || !length || !tiff.Fits(*offset, *length))
        return {};
    return tiff.Bytes(*offset, *length);
}

} // namespace

ExifFields ReadExif(std::string_view tiff)
{
    // byte order, 42, offset of the first directory; EXIF is never BigTIFF
    TiffReader reader(tiff);
    std::uint64_t first = 0;
    if (!reader.Start(first) || reader.Big())
        return {};
    const std::optional<Ifd> ifd0 = ReadIfd(reader, static_cast<std::size_t>(first));
    if (!ifd0)
        return {};
    ExifFields fields;
    const std::uint32_t orientation = FindNumber(reader, *ifd0, kOrientationTag).value_or(1);
    if (orientation >= 1 && orientation <= 8)
        fields.orientation = static_cast<int>(orientation);

    const std::uint32_t ifd1At = Field32(reader, ifd0->NextLink());
    if (ifd1At == 0)
        return fields;
    if (ifd0->Contains(ifd1At))
        return {};
    const std::optional<Ifd> ifd1 = ReadIfd(reader, ifd1At);
    if (!ifd1)
        return {};
    // Only the first two directories are read; a link from the second back into either is
    // still a sign the structure cannot be trusted.
    const std::uint32_t after = Field32(reader, ifd1->NextLink());
    if (ifd0->Contains(after) || ifd1->Contains(after))
        return {};
    fields.thumbnail = FindThumbnail(reader, *ifd1);
    return fields;
}

} // namespace platform::codecs
