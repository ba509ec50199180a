#pragma once
// Little-endian bytes, appended field by field, as the metafile formats store them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace metafile_builders {

class ByteWriter {
public:
    ByteWriter& U16(std::uint16_t value);
    ByteWriter& I16(std::int16_t value) { return U16(static_cast<std::uint16_t>(value)); }
    ByteWriter& U32(std::uint32_t value);
    ByteWriter& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    ByteWriter& Bytes(const std::string& bytes);

    const std::string& Data() const { return FData; }
    std::size_t Size() const { return FData.size(); }
    void PatchU32(std::size_t offset, std::uint32_t value);

private:
    std::string FData;
};

} // namespace metafile_builders
