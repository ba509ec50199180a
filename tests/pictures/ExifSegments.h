#pragma once
// EXIF segments written byte by byte, in either byte order, and their insertion into a JPEG
// file, so tests control every offset a reader has to check.

#include <cstdint>
#include <string>
#include <vector>

namespace codectest {

enum class ByteOrder { Intel, Motorola }; // "II" little-endian, "MM" big-endian

struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type; // 3 SHORT, 4 LONG, 2 ASCII ...
    std::uint32_t count;
    std::uint32_t value; // a SHORT sits in the field's first two bytes, in the byte order
};

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kOrientationTag = 0x0112;

TiffEntry OrientationEntry(int orientation);

// The TIFF data of an EXIF segment: header, IFD0, IFD1 when it has entries or a thumbnail,
// then the thumbnail, whose offset and length entries are added to IFD1. Where each part
// lies is kept so that a test can damage it.
struct Tiff {
    ByteOrder order;
    std::string bytes;
    std::size_t ifd0 = 0;
    std::size_t ifd0Link = 0; // the offset of IFD1, after IFD0's entries
    std::size_t ifd1 = 0;
    std::size_t ifd1Link = 0;
    std::size_t thumbnailOffsetValue = 0; // the value fields of the thumbnail's two entries
    std::size_t thumbnailLengthValue = 0;

    void Put16(std::size_t at, std::uint32_t value);
    void Put32(std::size_t at, std::uint32_t value);
};

Tiff MakeTiff(ByteOrder order, const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& ifd1 = {},
    const std::string& thumbnail = "");

// The file with a segment of this marker holding `data` right after its start marker.
std::string WithSegment(const std::string& jpeg, unsigned char marker, const std::string& data);
// The file with an APP1 segment holding `data` right after its start marker.
std::string WithApp1(const std::string& jpeg, const std::string& data);
// The file with an EXIF segment ("Exif\0\0" then the TIFF data) after its start marker.
std::string WithExif(const std::string& jpeg, const Tiff& tiff);

} // namespace codectest
