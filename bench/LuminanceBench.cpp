// The luminance step over a thumbnail-sized bitmap: the table-driven row pass against the
// per-colour step reached through a pixel read and write for each pixel.

#include "GraphUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 118;
constexpr int kHeight = 98;
constexpr int kIncrease = 70;

using Bitmap = std::vector<std::uint32_t>; // 0xffRRGGBB, row after row

// Smooth sweeps of hue and lightness with a little grain, as in a photograph.
Bitmap PhotoLike()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-6, 6);
    Bitmap bitmap(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto channel = [&](int v) { return std::uint32_t(std::clamp(v + grain(random), 0, 255)); };
            const std::uint32_t r = channel(x * 255 / (kWidth - 1));
            const std::uint32_t g = channel(y * 255 / (kHeight - 1));
            const std::uint32_t b = channel(255 - (x + y) * 255 / (kWidth + kHeight - 2));
            bitmap[y * kWidth + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return bitmap;
}

// Every pixel a colour of its own: the worst case for the tables' caching.
Bitmap Noise()
{
    std::mt19937 random(7);
    Bitmap bitmap(kWidth * kHeight);
    for (auto& pixel : bitmap)
        pixel = 0xff000000u | (random() & 0xffffff);
    return bitmap;
}

// Pixel access the way a canvas offers it: one indirect call to read and one to write.
class PixelSurface {
public:
    virtual ~PixelSurface() = default;
    virtual TColor Pixel(int x, int y) const = 0;
    virtual void SetPixel(int x, int y, TColor color) = 0;
};

class BitmapSurface : public PixelSurface {
public:
    explicit BitmapSurface(Bitmap& bitmap)
        : FBitmap(bitmap)
    {
    }
    TColor Pixel(int x, int y) const override
    {
        const std::uint32_t p = FBitmap[y * kWidth + x];
        return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }
    void SetPixel(int x, int y, TColor color) override
    {
        FBitmap[y * kWidth + x] = 0xff000000u | std::uint32_t(GetRValue(color)) << 16
            | std::uint32_t(GetGValue(color)) << 8 | std::uint32_t(GetBValue(color));
    }

private:
    Bitmap& FBitmap;
};

void SetPixelCounter(benchmark::State& state)
{
    state.counters["per_pixel"] = benchmark::Counter(double(kWidth) * kHeight,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LightenRows(benchmark::State& state, Bitmap (*picture)())
{
    const Bitmap original = picture();
    Bitmap bitmap = original;
    for (auto _ : state) {
        state.PauseTiming();
        bitmap = original;
        state.ResumeTiming();
        LightenRows(bitmap.data(), kWidth, kHeight, kWidth, kIncrease);
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state);
}

void BM_PerPixelReference(benchmark::State& state, Bitmap (*picture)())
{
    const Bitmap original = picture();
    Bitmap bitmap = original;
    BitmapSurface bitmapSurface(bitmap);
    PixelSurface* surface = &bitmapSurface;
    benchmark::DoNotOptimize(surface); // keep the calls indirect
    for (auto _ : state) {
        state.PauseTiming();
        bitmap = original;
        state.ResumeTiming();
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y)
                surface->SetPixel(x, y, ColorAdjustLuma(surface->Pixel(x, y), kIncrease, false));
        benchmark::ClobberMemory();
    }
    SetPixelCounter(state);
}

} // namespace

BENCHMARK_CAPTURE(BM_LightenRows, photo_like, PhotoLike)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PerPixelReference, photo_like, PhotoLike)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LightenRows, noise, Noise)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PerPixelReference, noise, Noise)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
