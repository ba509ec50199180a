/*
 * Converts single colours between RGB and the HLS scale and shifts a colour's luminance by going
 * there and back, with the arithmetic left to the hls helpers.
 */
#include "GraphUtil.h"

#include "HlsArithmetic_p.h"

#include <algorithm>

namespace platform {

void ColorRGBToHLS(TColor clrRGB, std::uint16_t& Hue, std::uint16_t& Luminance, std::uint16_t& Saturation)
{
    const TColor rgb = ColorToRGB(clrRGB);
    const int r = GetRValue(rgb);
    const int g = GetGValue(rgb);
    const int b = GetBValue(rgb);
    const int max = std::max({ r, g, b });
    const int min = std::min({ r, g, b });
    const double luminance = hls::Luminance(max, min);
    Luminance = static_cast<std::uint16_t>(hls::Round(luminance));
    // Saturation and Hue both divide by a value that is 0 for some or all greys, so greys must
    // leave here.
    if (max == min) {
        Hue = hls::kGreyHue;
        Saturation = 0;
        return;
    }
    // Takes the unrounded luminance, as rounding first could pick the other half of the scale.
    Saturation = static_cast<std::uint16_t>(hls::Round(hls::Saturation(max, min, luminance)));
    Hue = static_cast<std::uint16_t>(hls::Round(hls::Hue(r, g, b)));
}

TColor ColorHLSToRGB(std::uint16_t Hue, std::uint16_t Luminance, std::uint16_t Saturation)
{
    // CurveHigh needs a saturation other than 0; hue plays no part in a grey.
    if (Saturation == 0) {
        const int grey = hls::LimitChannel(hls::GreyChannel(Luminance));
        return RGB(grey, grey, grey);
    }
    const double high = hls::CurveHigh(Luminance, Saturation);
    const double low = hls::CurveLow(Luminance, high);
    const auto channel = [&](int h) {
        return hls::LimitChannel(hls::ChannelOfCurve(hls::CurveValue(hls::CurveStepAt(h), low, high)));
    };
    // Red reads the curve a third of the circle ahead, blue a third behind. Hue 0, luminance 120,
    // saturation 240 gives 255, 0, 0.
    return RGB(channel(Hue + hls::kHlsMax / 3), channel(Hue), channel(Hue - hls::kHlsMax / 3));
}

TColor ColorAdjustLuma(TColor RGB, int n, bool Scale)
{
    std::uint16_t hue, luminance, saturation;
    ColorRGBToHLS(RGB, hue, luminance, saturation);
    // With Scale, n = 100 is a tenth of the scale, a step of 24.
    const int step = Scale ? static_cast<int>(hls::Round(n * double(hls::kHlsMax) / 1000)) : n;
    // Like the 16-bit word it is held in: no limit, and a negative sum wraps.
    const auto raised = static_cast<std::uint16_t>(luminance + static_cast<std::uint16_t>(step));
    return ColorHLSToRGB(hue, raised, saturation);
}

} // namespace platform
