#pragma once
// Colour arithmetic on the classic HLS scale: hue, luminance and saturation run over 0..240,
// the red, green and blue channels over 0..255.

#include "PlatformExport.h"

#include "Colors.h"

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int HLSMAX = 240;

// System colours resolve to their current RGB value first. A grey has hue 160 and saturation 0.
MINIATURAS_PLATFORM_EXPORT void ColorRGBToHLS(
    TColor clrRGB, std::uint16_t& Hue, std::uint16_t& Luminance, std::uint16_t& Saturation);
// Takes any 16-bit values: a luminance above 240 is not limited, only each channel is, at the end.
MINIATURAS_PLATFORM_EXPORT TColor ColorHLSToRGB(
    std::uint16_t Hue, std::uint16_t Luminance, std::uint16_t Saturation);
// Adds n to the colour's luminance; with Scale, n is in tenths of a percent of the whole scale.
// The sum goes on as a 16-bit value with nothing limiting it.
MINIATURAS_PLATFORM_EXPORT TColor ColorAdjustLuma(TColor RGB, int n, bool Scale);

// ColorAdjustLuma(pixel, increase, false) on every pixel of a block of rows, in place, with the
// same result bit for bit. Pixels are 32-bit words 0xAARRGGBB (blue in the lowest byte); alpha
// is ignored on input and written as 0xff. Row y starts at pixels + y * strideInPixels.
MINIATURAS_PLATFORM_EXPORT void LightenRows(
    std::uint32_t* pixels, int width, int height, std::ptrdiff_t strideInPixels, int increase);

} // namespace platform
