#pragma once
// What both metafile builders draw with: points, extents and colours.

#include <cstdint>

namespace metafile_builders {

struct Point {
    int x;
    int y;
};

struct Extent {
    int width;
    int height;
};

// A COLORREF: 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return ColorRef { red } | ColorRef { green } << 8 | ColorRef { blue } << 16;
}

} // namespace metafile_builders
