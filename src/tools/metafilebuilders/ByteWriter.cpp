/*
 * Builds a byte string by splitting each number into bytes, lowest first, and appending them; the
 * appending calls return the writer so they can be chained.
 */
#include "ByteWriter.h"

namespace metafile_builders {

ByteWriter& ByteWriter::U16(std::uint16_t value)
{
    FData.push_back(static_cast<char>(value & 0xFF));
    FData.push_back(static_cast<char>(value >> 8));
    return *this;
}

ByteWriter& ByteWriter::U32(std::uint32_t value)
{
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    return U16(static_cast<std::uint16_t>(value >> 16));
}

ByteWriter& ByteWriter::Bytes(const std::string& bytes)
{
    FData += bytes;
    return *this;
}

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t value)
{
    // Overwrites four bytes already written, so offset + 4 must not exceed Size().
    for (int i = 0; i < 4; ++i)
        FData[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

} // namespace metafile_builders
