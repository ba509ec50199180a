#pragma once
// Fixed fields of the WMF and EMF headers; the files are little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::metafile {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableHeaderSize = 22;
inline constexpr std::size_t kPlaceableBoundsOffset = 6; // left, top, right, bottom: int16
inline constexpr std::size_t kPlaceableUnitsPerInchOffset = 14;
inline constexpr std::size_t kWmfHeaderSize = 18;
inline constexpr std::uint16_t kWmfHeaderWords = 9;
inline constexpr std::size_t kWmfMaxRecordOffset = 12; // the largest record, in 16-bit words

inline constexpr std::uint32_t kEmfHeaderType = 1;
inline constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
inline constexpr std::size_t kEmfSignatureOffset = 40;
inline constexpr std::size_t kEmfHeaderMinSize = 88;
inline constexpr std::size_t kEmfHeaderSizeOffset = 4;
inline constexpr std::size_t kEmfBoundsOffset = 8; // device pixels
inline constexpr std::size_t kEmfFrameOffset = 24; // hundredths of a millimetre
inline constexpr std::size_t kEmfFileSizeOffset = 48;
inline constexpr std::size_t kEmfDescriptionOffset = 60; // length in UTF-16 units, then offset
inline constexpr std::size_t kEmfPixelFormatOffset = 88; // size, then offset (headers of 100 bytes on)
inline constexpr std::size_t kEmfPixelFormatHeaderSize = 100;

// Callers check the length first; these only read.
inline std::uint16_t ReadLe16(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

inline std::uint32_t ReadLe32(std::string_view bytes, std::size_t offset)
{
    return ReadLe16(bytes, offset) | static_cast<std::uint32_t>(ReadLe16(bytes, offset + 2)) << 16;
}

inline std::int16_t ReadLeInt16(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::int16_t>(ReadLe16(bytes, offset));
}

inline std::int32_t ReadLeInt32(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::int32_t>(ReadLe32(bytes, offset));
}

// Where the standard WMF header starts (0, or after the placeable header), or nullopt when the
// data does not begin with one.
inline std::optional<std::size_t> WmfStandardHeaderOffset(std::string_view bytes)
{
    const std::size_t offset
        = bytes.size() >= 4 && ReadLe32(bytes, 0) == kPlaceableKey ? kPlaceableHeaderSize : 0;
    if (bytes.size() < offset + kWmfHeaderSize)
        return std::nullopt;
    const std::uint16_t type = ReadLe16(bytes, offset);
    if ((type != 1 && type != 2) || ReadLe16(bytes, offset + 2) != kWmfHeaderWords)
        return std::nullopt;
    return offset;
}

// The size the standard WMF header declares for the file, placeable header included.
inline std::uint64_t WmfDeclaredSize(std::string_view bytes, std::size_t headerOffset)
{
    return headerOffset + std::uint64_t { ReadLe32(bytes, headerOffset + 6) } * 2;
}

inline bool HasEmfHeader(std::string_view bytes)
{
    return bytes.size() >= kEmfHeaderMinSize && ReadLe32(bytes, 0) == kEmfHeaderType
        && ReadLe32(bytes, kEmfSignatureOffset) == kEmfSignature;
}

struct EmfRect {
    std::int32_t left, top, right, bottom;
    double Width() const { return static_cast<double>(right) - left; }
    double Height() const { return static_cast<double>(bottom) - top; }
};

inline EmfRect ReadEmfRect(std::string_view bytes, std::size_t offset)
{
    return { ReadLeInt32(bytes, offset), ReadLeInt32(bytes, offset + 4), ReadLeInt32(bytes, offset + 8),
        ReadLeInt32(bytes, offset + 12) };
}

} // namespace platform::metafile
