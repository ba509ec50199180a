// The per-colour luminance step, folded into tables so that a whole bitmap is lightened at a few
// nanoseconds a pixel with the same result bit for bit. The tables hold the step's own rounded
// results, computed once with the very same doubles.
//
// After the step, two channels sit on a plateau of the channel curve (low or high) and at most
// one on an edge between them. What the plateaus and edges give depends only on the raised
// luminance and the saturation, that is on the largest and smallest channel; where each channel
// falls depends only on the hue.

#include "GraphUtil.h"

#include "HlsArithmetic_p.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

using hls::kHlsMax;
using hls::kRgbMax;

// A curve row: the channel at each step of an edge, then the low and the high plateau.
constexpr int kEdgeSteps = kHlsMax / 6 + 1;
constexpr int kLowPlateau = kEdgeSteps;
constexpr int kHighPlateau = kEdgeSteps + 1;
constexpr int kRowSize = kEdgeSteps + 2;
using CurveRow = std::array<std::uint8_t, kRowSize>;

// The order of the three channels as three comparisons (two of the eight patterns cannot occur).
// With the spread and the gap below the largest channel it fixes a colour up to its smallest
// channel, which the hue does not depend on.
constexpr std::uint32_t HueKey(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return std::uint32_t(r >= g) | std::uint32_t(r >= b) << 1 | std::uint32_t(g >= b) << 2;
}

constexpr std::uint32_t HueIndex(std::uint32_t key, std::uint32_t spread, std::uint32_t gap)
{
    return key << 16 | spread << 8 | gap;
}

constexpr std::uint32_t CurveIndex(std::uint32_t max, std::uint32_t min)
{
    return max << 8 | min;
}

struct HueTables {
    std::array<std::uint8_t, HueIndex(8, 0, 0)> hue;
    std::array<std::array<std::uint8_t, 3>, kHlsMax + 1> placement; // [hue][red, green, blue] -> row entry

    HueTables();
    void AddColour(int r, int g, int b);
};

HueTables::HueTables()
{
    // Each order, spread and gap is met by a colour whose smallest channel is 0. Greys keep cell 0:
    // their curve row is one grey value throughout.
    for (int a = 0; a <= kRgbMax; ++a) {
        for (int b = 0; b <= kRgbMax; ++b) {
            AddColour(0, a, b);
            AddColour(a, 0, b);
            AddColour(a, b, 0);
        }
    }
    for (int h = 0; h <= kHlsMax; ++h) {
        const std::array<int, 3> angles = { h + kHlsMax / 3, h, h - kHlsMax / 3 };
        for (std::size_t channel = 0; channel < angles.size(); ++channel) {
            const hls::CurveStep step = hls::CurveStepAt(angles[channel]);
            const int entry = step.kind == hls::CurveStep::Edge ? step.k
                : step.kind == hls::CurveStep::Low              ? kLowPlateau
                                                                : kHighPlateau;
            placement[h][channel] = static_cast<std::uint8_t>(entry);
        }
    }
}

void HueTables::AddColour(int r, int g, int b)
{
    const int max = std::max({ r, g, b });
    const int min = std::min({ r, g, b });
    if (max == min)
        return;
    const int gap = max - (r + g + b - max - min);
    hue[HueIndex(HueKey(r, g, b), max - min, gap)] = static_cast<std::uint8_t>(hls::Round(hls::Hue(r, g, b)));
}

const HueTables& SharedHueTables()
{
    static const HueTables tables;
    return tables;
}

// The curve rows of one luminance increase, one per raised luminance and saturation met.
struct CurveTables {
    explicit CurveTables(std::uint16_t increase);

    std::uint16_t increase;
    std::array<std::uint32_t, CurveIndex(kRgbMax + 1, 0)> rowStart;
    std::vector<std::uint8_t> rows;
};

CurveRow MakeCurveRow(int luminance, int saturation)
{
    CurveRow row;
    if (saturation == 0) {
        row.fill(hls::LimitChannel(hls::GreyChannel(luminance)));
        return row;
    }
    const double high = hls::CurveHigh(luminance, saturation);
    const double low = hls::CurveLow(luminance, high);
    const auto channelAt = [&](hls::CurveStep step) {
        return hls::LimitChannel(hls::ChannelOfCurve(hls::CurveValue(step, low, high)));
    };
    for (int k = 0; k < kEdgeSteps; ++k)
        row[k] = channelAt({ hls::CurveStep::Edge, k });
    row[kLowPlateau] = channelAt({ hls::CurveStep::Low, 0 });
    row[kHighPlateau] = channelAt({ hls::CurveStep::High, 0 });
    return row;
}

CurveTables::CurveTables(std::uint16_t increase)
    : increase(increase)
{
    std::unordered_map<std::uint32_t, std::uint32_t> startOfCurve; // by luminance << 8 | saturation
    std::uint32_t whiteStart = 0;
    bool haveWhite = false;
    for (int max = 0; max <= kRgbMax; ++max) {
        for (int min = 0; min <= max; ++min) {
            const double luminance = hls::Luminance(max, min);
            const auto raised
                = static_cast<std::uint16_t>(static_cast<int>(hls::Round(luminance)) + increase);
            const int saturation
                = max == min ? 0 : static_cast<int>(hls::Round(hls::Saturation(max, min, luminance)));
            const auto [found, added] = startOfCurve.try_emplace(std::uint32_t(raised) << 8 | saturation);
            if (added) {
                const CurveRow row = MakeCurveRow(raised, saturation);
                // The many white rows of the bright colours share one, which keeps them in cache.
                const bool white
                    = std::all_of(row.begin(), row.end(), [](std::uint8_t c) { return c == kRgbMax; });
                if (white && haveWhite) {
                    found->second = whiteStart;
                } else {
                    found->second = static_cast<std::uint32_t>(rows.size());
                    rows.insert(rows.end(), row.begin(), row.end());
                    if (white) {
                        whiteStart = found->second;
                        haveWhite = true;
                    }
                }
            }
            rowStart[CurveIndex(max, min)] = found->second;
        }
    }
}

// The tables of the increase last asked for; a caller keeps its own alive while it works.
std::shared_ptr<const CurveTables> CurveTablesFor(std::uint16_t increase)
{
    static std::mutex mutex;
    static std::shared_ptr<const CurveTables> last;
    const std::lock_guard lock(mutex);
    if (!last || last->increase != increase)
        last = std::make_shared<const CurveTables>(increase);
    return last;
}

// Pixels go in chunks: first the table indexes of a whole chunk, a loop of plain integer
// arithmetic with a fixed count that the compiler turns into vector code, then the look-ups.
constexpr int kChunk = 64;

struct ChunkIndexes {
    std::array<std::uint32_t, kChunk> hue;
    std::array<std::uint32_t, kChunk> curve;
};

ChunkIndexes IndexChunk(const std::uint32_t* pixels)
{
    ChunkIndexes out;
    for (int i = 0; i < kChunk; ++i) {
        const std::uint32_t r = (pixels[i] >> 16) & 0xff;
        const std::uint32_t g = (pixels[i] >> 8) & 0xff;
        const std::uint32_t b = pixels[i] & 0xff;
        const std::uint32_t max = std::max(std::max(r, g), b);
        const std::uint32_t min = std::min(std::min(r, g), b);
        const std::uint32_t gap = 2 * max + min - r - g - b;
        out.hue[i] = HueIndex(HueKey(r, g, b), max - min, gap);
        out.curve[i] = CurveIndex(max, min);
    }
    return out;
}

ChunkIndexes IndexShortChunk(const std::uint32_t* pixels, int count)
{
    std::array<std::uint32_t, kChunk> chunk {};
    std::copy_n(pixels, count, chunk.begin());
    return IndexChunk(chunk.data());
}

void LightenChunk(std::uint32_t* pixels, int count, const HueTables& hues, const CurveTables& curves)
{
    const ChunkIndexes indexes = count == kChunk ? IndexChunk(pixels) : IndexShortChunk(pixels, count);
    const std::uint8_t* rows = curves.rows.data();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* row = rows + curves.rowStart[indexes.curve[i]];
        const auto& place = hues.placement[hues.hue[indexes.hue[i]]];
        pixels[i] = 0xff000000u | std::uint32_t(row[place[0]]) << 16 | std::uint32_t(row[place[1]]) << 8
            | row[place[2]];
    }
}

} // namespace

void LightenRows(std::uint32_t* pixels, int width, int height, std::ptrdiff_t strideInPixels, int increase)
{
    if (width <= 0 || height <= 0)
        return;
    const HueTables& hues = SharedHueTables();
    // Truncated like the 16-bit luminance it is added to, so that the sums wrap alike.
    const auto curves = CurveTablesFor(static_cast<std::uint16_t>(increase));
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = pixels + y * strideInPixels;
        for (int x = 0; x < width; x += kChunk)
            LightenChunk(row + x, std::min(kChunk, width - x), hues, *curves);
    }
}

} // namespace platform
