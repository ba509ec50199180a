#include "ExifReader_p.h"

#include "ImageHeaderFields_p.h"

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

class TiffReader {
public:
    TiffReader(std::string_view tiff, bool bigEndian)
        : m_tiff(tiff)
        , m_bigEndian(bigEndian)
    {
    }

    bool Holds(std::size_t at, std::size_t size) const
    {
        return at <= m_tiff.size() && size <= m_tiff.size() - at;
    }
    std::uint32_t U16(std::size_t at) const
    {
        return m_bigEndian ? ReadBigEndian16(m_tiff, at) : ReadLittleEndian16(m_tiff, at);
    }
    std::uint32_t U32(std::size_t at) const
    {
        return m_bigEndian ? ReadBigEndian32(m_tiff, at) : ReadLittleEndian32(m_tiff, at);
    }
    std::string_view Bytes(std::size_t at, std::size_t size) const { return m_tiff.substr(at, size); }

private:
    std::string_view m_tiff;
    bool m_bigEndian;
};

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
    if (!tiff.Holds(at, 2))
        return std::nullopt;
    const Ifd ifd { at, tiff.U16(at) };
    if (!tiff.Holds(at, ifd.NextLink() + 4 - at))
        return std::nullopt;
    return ifd;
}

// The value of a tag holding one SHORT or LONG, which is all the fields read here hold.
std::optional<std::uint32_t> FindNumber(const TiffReader& tiff, const Ifd& ifd, std::uint32_t tag)
{
    for (std::size_t index = 0; index < ifd.entries; ++index) {
        const std::size_t entry = ifd.Entry(index);
        if (tiff.U16(entry) != tag)
            continue;
        if (tiff.U32(entry + 4) != 1)
            return std::nullopt;
        const std::uint32_t type = tiff.U16(entry + 2);
        if (type == kShortType)
            return tiff.U16(entry + 8);
        if (type == kLongType)
            return tiff.U32(entry + 8);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string_view FindThumbnail(const TiffReader& tiff, const Ifd& ifd1)
{
    const std::optional<std::uint32_t> offset = FindNumber(tiff, ifd1, kThumbnailOffsetTag);
    const std::optional<std::uint32_t> length = FindNumber(tiff, ifd1, kThumbnailLengthTag);
    if (!offset || !length || !tiff.Holds(*offset, *length))
        return {};
    return tiff.Bytes(*offset, *length);
}

} // namespace

ExifFields ReadExif(std::string_view tiff)
{
    // byte order, 42, offset of the first directory
    if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM"))
        return {};
    const TiffReader reader(tiff, tiff[0] == 'M');
    if (reader.U16(2) != 42)
        return {};
    const std::optional<Ifd> ifd0 = ReadIfd(reader, reader.U32(4));
    if (!ifd0)
        return {};
    ExifFields fields;
    const std::uint32_t orientation = FindNumber(reader, *ifd0, kOrientationTag).value_or(1);
    if (orientation >= 1 && orientation <= 8)
        fields.orientation = static_cast<int>(orientation);

    const std::uint32_t ifd1At = reader.U32(ifd0->NextLink());
    if (ifd1At == 0)
        return fields;
    if (ifd0->Contains(ifd1At))
        return {};
    const std::optional<Ifd> ifd1 = ReadIfd(reader, ifd1At);
    if (!ifd1)
        return {};
    // Only the first two directories are read; a link from the second back into either is
    // still a sign the structure cannot be trusted.
    const std::uint32_t after = reader.U32(ifd1->NextLink());
    if (ifd0->Contains(after) || ifd1->Contains(after))
        return {};
    fields.thumbnail = FindThumbnail(reader, *ifd1);
    return fields;
}

} // namespace platform::codecs
