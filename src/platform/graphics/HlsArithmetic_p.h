#pragma once
// The steps of the RGB/HLS conversion. The per-colour routines and the table-driven row pass
// both build on these, so they compute the very same doubles.

#include "GraphUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::hls {

constexpr int kHlsMax = HLSMAX;
constexpr int kRgbMax = 255;
constexpr int kGreyHue = kHlsMax * 2 / 3;

// Halves go to the even neighbour under the default rounding mode.
inline double Round(double value)
{
    return std::nearbyint(value);
}

inline double Luminance(int max, int min)
{
    return ((max + min) * kHlsMax + kRgbMax) / double(2 * kRgbMax);
}

// Only for max > min; luminance is the unrounded value.
inline double Saturation(int max, int min, double luminance)
{
    const int spread = max - min;
    const int sum = luminance <= kHlsMax / 2 ? max + min : 2 * kRgbMax - max - min;
    return (spread * kHlsMax + sum / 2.0) / sum;
}

// How far channel x lies below the largest one, on a sixth of the hue circle (0.5 up to 40.5).
inline double HueTerm(int max, int x, int spread)
{
    return ((max - x) * (kHlsMax / 6) + spread / 2.0) / spread;
}

// Only for a colour that is not a grey.
inline double Hue(int r, int g, int b)
{
    const int max = std::max({ r, g, b });
    const int spread = max - std::min({ r, g, b });
    const double rd = HueTerm(max, r, spread);
    const double gd = HueTerm(max, g, spread);
    const double bd = HueTerm(max, b, spread);
    double hue;
    if (r == max)
        hue = bd - gd;
    else if (g == max)
        hue = (rd + kHlsMax / 3) - bd;
    else
        hue = (gd + kHlsMax * 2 / 3) - rd;
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    return hue;
}

// The upper plateau of the channel curve for luminance l and saturation s (not 0).
inline double CurveHigh(int l, int s)
{
    if (l <= kHlsMax / 2)
        return (std::int64_t(l) * (s + kHlsMax) + kHlsMax / 2) / double(kHlsMax);
    return (l + s) - (std::int64_t(l) * s + kHlsMax / 2) / double(kHlsMax);
}

inline double CurveLow(int l, double high)
{
    return 2 * l - high;
}

// The channel curve over the hue circle: an edge rising from low to high over the first sixth,
// the high plateau up to half the circle, a falling edge over the next sixth, then low.
struct CurveStep {
    enum Kind { Low, High, Edge } kind;
    int k; // position on the edge, counted from its low end: 0..40
};

inline CurveStep CurveStepAt(int h)
{
    if (h < 0)
        h += kHlsMax;
    if (h > kHlsMax)
        h -= kHlsMax;
    if (h < kHlsMax / 6)
        return { CurveStep::Edge, h };
    if (h < kHlsMax / 2)
        return { CurveStep::High, 0 };
    if (h < kHlsMax * 2 / 3)
        return { CurveStep::Edge, kHlsMax * 2 / 3 - h };
    return { CurveStep::Low, 0 };
}

// rise is high - low.
inline double EdgeValue(double low, double rise, int k)
{
    return low + (rise * k + kHlsMax / 12) / (kHlsMax / 6);
}

// The curve's value at the step, rounded.
inline double CurveValue(CurveStep step, double low, double high)
{
    switch (step.kind) {
    case CurveStep::Edge:
        return Round(EdgeValue(low, high - low, step.k));
    case CurveStep::High:
        return Round(high);
    case CurveStep::Low:
        break;
    }
    return Round(low);
}

// A rounded curve value on the 0..255 channel scale, before the final limit.
inline double ChannelOfCurve(double curve)
{
    return (curve * kRgbMax + kHlsMax / 2) / kHlsMax;
}

inline double GreyChannel(int l)
{
    return l * kRgbMax / double(kHlsMax);
}

// The final step: above 255 is 255, the rest is rounded. Only out-of-range HLS input reaches
// below 0; it becomes 0.
inline std::uint8_t LimitChannel(double channel)
{
    if (channel > kRgbMax)
        return kRgbMax;
    if (channel < 0)
        return 0;
    return static_cast<std::uint8_t>(Round(channel));
}

} // namespace platform::hls
