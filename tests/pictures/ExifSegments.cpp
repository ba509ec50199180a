/*
 * Builds the TIFF block of an EXIF segment at full size first and then fills it in place, so that
 * a test can later overwrite a field through the same two write methods. MakeTiff works out where
 * both directories and the thumbnail lie and keeps these positions in the Tiff. The segment
 * functions wrap finished data in a marker and a length and insert it into a JPEG.
 */
#include "ExifSegments.h"

#include <stdexcept>

namespace codectest {

namespace {

constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;

std::size_t IfdSize(std::size_t entries)
{
    return 2 + entries * kEntrySize + 4;
}

// Writes a directory at `at` with its link left 0; returns where each entry's value lies.
std::vector<std::size_t> PutIfd(Tiff& tiff, std::size_t at, const std::vector<TiffEntry>& entries)
{
    tiff.Put16(at, static_cast<std::uint32_t>(entries.size()));
    std::vector<std::size_t> values;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const TiffEntry& entry = entries[index];
        const std::size_t field = at + 2 + index * kEntrySize;
        tiff.Put16(field, entry.tag);
        tiff.Put16(field + 2, entry.type);
        tiff.Put32(field + 4, entry.count);
        // In big-endian order a SHORT written as 32 bits would land in the last two bytes of the
        // field; here the rest of it stays zero.
        if (entry.type == kShort)
            tiff.Put16(field + 8, entry.value);
        else
            tiff.Put32(field + 8, entry.value);
        values.push_back(field + 8);
    }
    return values;
}

} // namespace

TiffEntry OrientationEntry(int orientation)
{
    return { kOrientationTag, kShort, 1, static_cast<std::uint32_t>(orientation) };
}

void Tiff::Put16(std::size_t at, std::uint32_t value)
{
    const bool big = order == ByteOrder::Motorola;
    // at() throws std::out_of_range past the end, so bytes must have its full size before a write
    // and does not grow by one.
    bytes.at(at) = static_cast<char>(big ? value >> 8 : value);
    bytes.at(at + 1) = static_cast<char>(big ? value : value >> 8);
}

void Tiff::Put32(std::size_t at, std::uint32_t value)
{
    const bool big = order == ByteOrder::Motorola;
    Put16(at + (big ? 2 : 0), value & 0xFFFF);
    Put16(at + (big ? 0 : 2), value >> 16);
}

Tiff MakeTiff(ByteOrder order, const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& ifd1,
    const std::string& thumbnail)
{
    std::vector<TiffEntry> second = ifd1;
    if (!thumbnail.empty()) {
        // The offset is 0 until the size of IFD1, with these two entries in it, is known.
        second.push_back({ kThumbnailOffsetTag, kLong, 1, 0 });
        second.push_back({ kThumbnailLengthTag, kLong, 1, static_cast<std::uint32_t>(thumbnail.size()) });
    }
    Tiff tiff { order, {} };
    tiff.ifd0 = kHeaderSize;
    tiff.ifd0Link = tiff.ifd0 + IfdSize(ifd0.size()) - 4;
    const bool hasIfd1 = !second.empty();
    tiff.ifd1 = hasIfd1 ? tiff.ifd0Link + 4 : 0;
    const std::size_t thumbnailAt = hasIfd1 ? tiff.ifd1 + IfdSize(second.size()) : tiff.ifd0Link + 4;
    // Zeros also serve as the links that are not written later, where 0 ends the chain of
    // directories.
    tiff.bytes.assign(thumbnailAt, '\0');
    tiff.bytes.replace(0, 2, order == ByteOrder::Intel ? "II" : "MM");
    tiff.Put16(2, 42);
    tiff.Put32(4, static_cast<std::uint32_t>(tiff.ifd0));
    PutIfd(tiff, tiff.ifd0, ifd0);
    if (hasIfd1) {
        tiff.Put32(tiff.ifd0Link, static_cast<std::uint32_t>(tiff.ifd1));
        const std::vector<std::size_t> values = PutIfd(tiff, tiff.ifd1, second);
        tiff.ifd1Link = tiff.ifd1 + IfdSize(second.size()) - 4;
        if (!thumbnail.empty()) {
            // The thumbnail's entries were added last, so the last two value fields are theirs.
            tiff.thumbnailOffsetValue = values[values.size() - 2];
            tiff.thumbnailLengthValue = values.back();
            tiff.Put32(tiff.thumbnailOffsetValue, static_cast<std::uint32_t>(thumbnailAt));
        }
    }
    tiff.bytes += thumbnail;
    return tiff;
}

std::string WithSegment(const std::string& jpeg, unsigned char marker, const std::string& data)
{
    // The length field counts its own two bytes, which leaves 65533 for the data.
    const std::size_t length = data.size() + 2;
    if (length > 0xFFFF)
        throw std::runtime_error("segment data too long for one segment");
    std::string segment = "\xFF";
    segment += static_cast<char>(marker);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + data + jpeg.substr(2);
}

std::string WithApp1(const std::string& jpeg, const std::string& data)
{
    return WithSegment(jpeg, 0xE1, data);
}

std::string WithExif(const std::string& jpeg, const Tiff& tiff)
{
    // The explicit length keeps the two NULs, at which a plain literal would end.
    return WithApp1(jpeg, std::string("Exif\0\0", 6) + tiff.bytes);
}

} // namespace codectest
