#include "EmfRecords.h"

#include "MetafileHeaders.h"

#include <cstdint>
#include <stdexcept>

namespace platform::metafile {
namespace {

constexpr std::uint32_t kEmrEof = 14;
constexpr std::size_t kRecordHeaderSize = 8; // type, size

// The records that carry bitmaps, and where each one's fields (offBmi, cbBmi, offBits, cbBits)
// start: the source bitmap's, and a mask's for the two that have one (0 when not).
struct BitmapRecord {
    std::uint32_t type;
    std::size_t source;
    std::size_t mask;
};

constexpr BitmapRecord kBitmapRecords[] = {
    { 76, 84, 0 }, // EMR_BITBLT
    { 77, 84, 0 }, // EMR_STRETCHBLT
    { 78, 84, 112 }, // EMR_MASKBLT
    { 79, 96, 124 }, // EMR_PLGBLT
    { 80, 48, 0 }, // EMR_SETDIBITSTODEVICE
    { 81, 48, 0 }, // EMR_STRETCHDIBITS
    { 93, 16, 0 }, // EMR_CREATEMONOBRUSH
    { 94, 16, 0 }, // EMR_CREATEDIBPATTERNBRUSHPT
    { 114, 84, 0 }, // EMR_ALPHABLEND
    { 116, 84, 0 }, // EMR_TRANSPARENTBLT
};

// An (offset, size) pair within a record of recordSize bytes; a size of 0 is no data at all.
bool LiesInside(std::string_view record, std::size_t pair, std::uint32_t recordSize)
{
    const std::uint64_t offset = ReadLe32(record, pair), size = ReadLe32(record, pair + 4);
    return size == 0 || offset + size <= recordSize;
}

bool HasItsBitmapsInside(std::string_view record, std::uint32_t type, std::uint32_t size)
{
    constexpr std::size_t kFieldsSize = 16;
    for (const BitmapRecord& kind : kBitmapRecords) {
        if (kind.type != type)
            continue;
        for (const std::size_t fields : { kind.source, kind.mask }) {
            if (fields == 0)
                continue;
            if (fields + kFieldsSize > size || !LiesInside(record, fields, size)
                || !LiesInside(record, fields + 8, size))
                return false;
        }
    }
    return true;
}

} // namespace

void CheckEmfRecords(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (at + kRecordHeaderSize > bytes.size())
            throw std::runtime_error("record beyond the end of the data");
        const std::uint32_t type = ReadLe32(bytes, at), size = ReadLe32(bytes, at + 4);
        // Records are whole 32-bit words; libemf2svg steps on to wherever a record's size says.
        if (size < kRecordHeaderSize || size % 4 != 0)
            throw std::runtime_error("malformed record");
        if (size > bytes.size() - at)
            throw std::runtime_error("record beyond the end of the data");
        if (!HasItsBitmapsInside(bytes.substr(at, size), type, size))
            throw std::runtime_error("bitmap outside its record");
        if (type == kEmrEof)
            return;
        at += size;
    }
}

} // namespace platform::metafile
