#pragma once
// Reads the fields of a TIFF structure (a TIFF file, or the EXIF block of a JPEG): classic TIFF
// with 32-bit offsets and BigTIFF with 64-bit ones, in either byte order. Every read is checked
// against the bytes by its caller through Fits.

#include "ImageHeaderFields_p.h"

#include <cstdint>
#include <string_view>

namespace platform::codecs {

class TiffReader {
public:
    explicit TiffReader(std::string_view bytes)
        : FBytes(bytes)
    {
    }
    // Another piece of the same structure, read in its byte order.
    TiffReader Piece(std::string_view bytes) const
    {
        TiffReader piece(bytes);
        piece.FBigEndian = FBigEndian;
        piece.FBig = FBig;
        return piece;
    }

    // Reads the header; false when it is not one.
    bool Start(std::uint64_t& firstDirectory)
    {
        if (FBytes.size() < 8)
            return false;
        if (FBytes.starts_with("MM"))
            FBigEndian = true;
        else if (!FBytes.starts_with("II"))
            return false;
        const std::uint64_t version = Field(2, 2);
        FBig = version == 43;
        if (version != 42 && !FBig)
            return false;
        if (FBig && FBytes.size() < 16)
            return false;
        firstDirectory = Field(FBig ? 8 : 4, FBig ? 8 : 4);
        return true;
    }

    // The unsigned number of size bytes at at, in the structure's byte order.
    std::uint64_t Field(std::size_t at, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t byte = FBigEndian ? at + i : at + size - 1 - i;
            value = value << 8 | ByteAt(FBytes, byte);
        }
        return value;
    }
    std::string_view Bytes(std::size_t at, std::size_t size) const { return FBytes.substr(at, size); }

    bool Big() const { return FBig; }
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

} // namespace platform::codecs
