/*
 * Pins the colour arithmetic between RGB and a hue, luminance and saturation scale of 0 to 240,
 * and the luminance step built on it. Fixed tables check ColorRGBToHLS, ColorHLSToRGB and
 * ColorAdjustLuma one colour at a time. The LightenRows tests then take ColorAdjustLuma as their
 * reference and compare whole pixel buffers with it, so they prove agreement between the two and
 * rely on the tables for the values themselves. Small structs with equality and PrintTo carry the
 * colours, so that a failed comparison prints readable numbers.
 */
#include "GraphUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rgb.
void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb ToRgb(TColor c)
{
    return { GetRValue(c), GetGValue(c), GetBValue(c) };
}
TColor ToColor(Rgb c)
{
    return RGB(c.r, c.g, c.b);
}

struct Hls {
    int hue, luminance, saturation;
    bool operator==(const Hls&) const = default;
};

void PrintTo(const Hls& c, std::ostream* os)
{
    *os << "H " << c.hue << " L " << c.luminance << " S " << c.saturation;
}

Hls ToHls(TColor c)
{
    std::uint16_t h, l, s;
    ColorRGBToHLS(c, h, l, s);
    return { h, l, s };
}

std::string Hex(std::uint32_t v)
{
    // Eight digits and the terminator need 9 bytes. Leading zeros are kept so that the alpha byte
    // stays visible in failure messages.
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Bitmap pixels are 0xAARRGGBB words.
std::uint32_t ExpectedLightened(std::uint32_t pixel, int increase)
{
    // TColor is built through RGB() because its channel order is not that of the pixel word:
    // 0x00306090 is taken apart into red 48, green 96 and blue 144.
    const TColor lit
        = ColorAdjustLuma(RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff), increase, false);
    // The result is opaque whatever alpha the input had, so LightenRows is expected to write 0xff
    // there too.
    return 0xff000000u | std::uint32_t(GetRValue(lit)) << 16 | std::uint32_t(GetGValue(lit)) << 8
        | std::uint32_t(GetBValue(lit));
}

// Compares every pixel with the per-colour step and reports the first that differs.
void ExpectAllLightenedAsReference(
    const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, int increase)
{
    // A fatal assertion leaves only this helper, not the calling test, but it keeps after[i]
    // within bounds in the loop.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::uint32_t expected = ExpectedLightened(before[i], increase);
        if (after[i] != expected) {
            const Rgb colour { int(before[i] >> 16) & 0xff, int(before[i] >> 8) & 0xff,
                int(before[i]) & 0xff };
            ADD_FAILURE() << "increase " << increase << ": colour " << testing::PrintToString(colour)
                          << " gave " << Hex(after[i]) << ", the per-colour step gives " << Hex(expected);
            // One report is enough: a systematic difference over 16 million pixels would flood the
            // log.
            return;
        }
    }
}

TEST(ColorRGBToHLS, ConvertsOnThe240Scale)
{
    // Luminance is (max + min) * 240 / 510 plus one half, then rounded: for 100, 50, 50 that is
    // 70.6 + 0.5, giving 71. Greys have no hue of their own and are expected to report 160 with
    // saturation 0.
    const struct {
        Rgb rgb;
        Hls hls;
    } cases[] = {
        { { 0, 0, 0 }, { 160, 0, 0 } },
        { { 255, 255, 255 }, { 160, 240, 0 } },
        { { 128, 128, 128 }, { 160, 121, 0 } },
        { { 255, 0, 0 }, { 0, 120, 240 } }, // luminance 120.5 and saturation 240.5 round to even
        { { 0, 255, 0 }, { 80, 120, 240 } },
        { { 0, 0, 255 }, { 160, 120, 240 } },
        { { 255, 128, 0 }, { 20, 120, 240 } },
        { { 255, 0, 128 }, { 220, 120, 240 } }, // hue below 0 wraps
        { { 0, 255, 128 }, { 100, 120, 240 } },
        { { 128, 0, 255 }, { 180, 120, 240 } },
        // Saturation 80.5 (dark) and 200.5 (light) round to even.
        { { 100, 50, 50 }, { 0, 71, 80 } },
        { { 250, 200, 200 }, { 0, 212, 200 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rgb));
        EXPECT_EQ(ToHls(ToColor(c.rgb)), c.hls);
    }
}

TEST(ColorHLSToRGB, ConvertsBackWithTheChannelLimitLast)
{
    // The row with luminance 190 is pure red (120) raised by 70, the same result the
    // ColorAdjustLuma table expects. In the grey row with luminance 310 the channels come to 310 *
    // 255 / 240, about 329, before they are cut to 255.
    const struct {
        Hls hls;
        Rgb rgb;
    } cases[] = {
        { { 0, 120, 240 }, { 255, 0, 0 } },
        { { 80, 120, 240 }, { 0, 255, 0 } },
        { { 40, 120, 240 }, { 255, 255, 0 } },
        { { 160, 0, 0 }, { 0, 0, 0 } },
        { { 160, 240, 0 }, { 255, 255, 255 } },
        { { 0, 190, 240 }, { 255, 150, 149 } },
        // Luminance beyond the scale is not limited; only the channels are, at the end.
        { { 160, 310, 0 }, { 255, 255, 255 } },
        { { 0, 310, 240 }, { 255, 255, 255 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.hls));
        EXPECT_EQ(ToRgb(ColorHLSToRGB(c.hls.hue, c.hls.luminance, c.hls.saturation)), c.rgb);
    }
}

TEST(ColorAdjustLuma, RaisesLuminanceBy70)
{
    // Grey 128 has luminance 121; 121 + 70 = 191, and 191 * 255 / 240 rounds to 203. The edge lies
    // between grey 179, which reaches 239 and gives 254, and grey 180, which reaches 240 and gives
    // 255.
    const struct {
        Rgb before, after;
    } cases[] = {
        { { 0, 0, 0 }, { 74, 74, 74 } },
        { { 128, 128, 128 }, { 203, 203, 203 } },
        { { 255, 0, 0 }, { 255, 150, 149 } },
        { { 0, 255, 0 }, { 149, 255, 150 } },
        { { 0, 0, 255 }, { 149, 149, 255 } },
        { { 179, 179, 179 }, { 254, 254, 254 } }, // luminance 169: just short of white
        // Luminance 170 or more comes out white.
        { { 180, 180, 180 }, { 255, 255, 255 } },
        { { 255, 255, 255 }, { 255, 255, 255 } },
        { { 255, 200, 200 }, { 255, 255, 255 } },
        { { 200, 255, 220 }, { 255, 255, 255 } },
        { { 255, 255, 128 }, { 255, 255, 255 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        EXPECT_EQ(ToRgb(ColorAdjustLuma(ToColor(c.before), 70, false)), c.after);
    }
}

TEST(ColorAdjustLuma, ResolvesASystemColourFirst)
{
    // The button shadow is grey 160; its raw value would read as dark red.
    EXPECT_EQ(ToRgb(ColorAdjustLuma(clBtnShadow, 70, false)), (Rgb { 235, 235, 235 }));
    // ToHls passes the system colour on unresolved, so ColorRGBToHLS has to resolve it as well.
    EXPECT_EQ(ToHls(clBtnFace), (Hls { 160, 226, 0 }));
}

TEST(ColorAdjustLuma, AddsTheIncreaseAsIsOrScaled)
{
    EXPECT_EQ(ColorAdjustLuma(clWhite, -240, false), clBlack);
    // Held in 16 bits, 0 - 1 is 65535: far beyond white.
    EXPECT_EQ(ColorAdjustLuma(clBlack, -1, false), clWhite);
    // In tenths of a percent of the scale: 500 is 120 of 240.
    EXPECT_EQ(ToRgb(ColorAdjustLuma(clBlack, 500, true)), (Rgb { 128, 128, 128 }));
    // Repeats the scaled case on a colour with hue and saturation, where both ways of giving 120
    // must agree in all three channels.
    EXPECT_EQ(ColorAdjustLuma(RGB(30, 90, 200), 500, true), ColorAdjustLuma(RGB(30, 90, 200), 120, false));
}

TEST(LightenRows, MatchesThePerColourStepOnEveryColour)
{
    // 4096 * 4096 is 2^24, so each 24-bit colour appears exactly once, at the index equal to its
    // value.
    constexpr int kSide = 4096;
    std::vector<std::uint32_t> before(std::size_t(kSide) * kSide);
    for (std::uint32_t rgb = 0; rgb < before.size(); ++rgb)
        before[rgb] = rgb | (rgb & 0xff) << 24; // alpha is ignored on input
    // LightenRows works in place, so the input is kept apart for the comparison.
    std::vector<std::uint32_t> after = before;
    LightenRows(after.data(), kSide, kSide, kSide, 70);
    ExpectAllLightenedAsReference(before, after, 70);
}

TEST(LightenRows, MatchesThePerColourStepForOtherIncreases)
{
    // A width that is no multiple of the pass's chunk, so that short chunks are covered too.
    constexpr int kWidth = 997, kHeight = 50;
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(20240);
    std::vector<std::uint32_t> before(std::size_t(kWidth) * kHeight);
    for (auto& pixel : before)
        pixel = random();
    // Even 0 changes the buffer, since alpha is forced to 0xff. With -30 a dark colour drops below
    // 0 and wraps in 16 bits to far beyond white, which the bulk pass has to reproduce.
    for (const int increase : { 0, 1, 35, 120, 169, 170, 240, -30, 300 }) {
        std::vector<std::uint32_t> after = before;
        LightenRows(after.data(), kWidth, kHeight, kWidth, increase);
        ExpectAllLightenedAsReference(before, after, increase);
    }
}

TEST(LightenRows, TouchesOnlyTheRowsAndColumnsItIsGiven)
{
    // A buffer 5 pixels wide and 3 high, all of one colour.
    constexpr int kBufferWidth = 5, kBufferHeight = 3;
    // Alpha is 0 here and 0xff in a lightened pixel, so a touched pixel differs from an untouched
    // one whatever its colour.
    constexpr std::uint32_t kColour = 0x00306090;
    const struct {
        const char* name;
        int first; // index of the block's first pixel
        int width, height;
        // Counted in pixels from one row's start to the next. A negative value walks upwards: from
        // index 11 with -5 the second row starts at 6.
        std::ptrdiff_t stride;
        std::vector<int> lightened; // indexes of the pixels that change
    } cases[] = {
        { "block inside", 1, 3, 2, kBufferWidth, { 1, 2, 3, 6, 7, 8 } },
        { "rows bottom up", 11, 2, 2, -kBufferWidth, { 11, 12, 6, 7 } },
        { "stride longer than a row", 0, 1, 3, kBufferWidth + 2, { 0, 7, 14 } },
        { "no width", 0, 0, 3, kBufferWidth, {} },
        { "no height", 0, 5, 0, kBufferWidth, {} },
        { "negative width", 0, -1, 3, kBufferWidth, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> buffer(kBufferWidth * kBufferHeight, kColour);
        LightenRows(buffer.data() + c.first, c.width, c.height, c.stride, 70);
        std::vector<std::uint32_t> expected(buffer.size(), kColour);
        for (const int i : c.lightened)
            expected[i] = ExpectedLightened(kColour, 70);
        // Comparing the whole buffer also catches writes before, between and after the rows of the
        // block.
        EXPECT_EQ(buffer, expected);
    }
}

} // namespace
