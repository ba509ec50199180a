#pragma once
// The pixels of a device-independent bitmap, as a BMP file or an icon's entry holds them,
// decoded row by row into the box scaler.

#include "BoxScaler_p.h"
#include "ByteSource_p.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::codecs {

struct Dib {
    int width = 0;
    int height = 0; // of the colour rows
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0; // 0 plain, 1 RLE8, 2 RLE4, 3 and 6 bit fields
    std::string_view palette;
    std::size_t paletteEntrySize = 4; // 3 in an OS/2 core header's palette
    std::array<std::uint32_t, 4> masks {}; // red, green, blue, alpha of 16- and 32-bit pixels
    // Plain rows, from pixelStart on, read a row at a time; run-length codes are held whole.
    ByteSource* pixels = nullptr;
    long long pixelStart = 0;
    std::string_view runLengthCodes;
    bool iconMask = false; // an icon's 1-bit transparency rows follow the colour rows
};

// Whether the pixels carry transparency: an alpha mask, or an icon's own mask.
bool DibHasAlpha(const Dib& dib);

// Gives every row to the scaler as straight ARGB. Raises for run-length codes that are cut
// short or damaged, and for plain rows the data ends before.
void ReadDibRows(const Dib& dib, BoxScaler& scaler);

} // namespace platform::codecs
