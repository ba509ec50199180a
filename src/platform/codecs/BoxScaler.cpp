/*
 * Shrinks a picture by averaging the box of source pixels behind each output pixel. ReducedSize
 * picks the output size; Add puts each span of source pixels into the sums of its output row and
 * counts down the pixels that row still lacks; at zero, Finish turns the sums into pixels and
 * frees them. When source and output sizes match, Add writes straight into the image and no sums
 * are made. The image starts out unfilled, so its unfinished rows hold arbitrary values.
 */
#include "BoxScaler_p.h"

#include "ImageHeaderFields_p.h"
#include "Translation_p.h"

#include <algorithm>

namespace platform::codecs {

namespace {

// Sums of 8-bit channels over a box stay within 32 bits.
constexpr std::int64_t kMaxBoxPixels = 0xFFFFFFFFLL / 255;
constexpr int kChannels = 4;

long long CeilDivide(long long a, long long b)
{
    return (a + b - 1) / b;
}

// The first source index of output index i, when source extents map onto output ones.
long long FirstSourceOf(long long i, long long source, long long output)
{
    // Must stay the inverse of the rounded-down mapping in Add, or the pixel counts of the rows
    // would not match. For 5 source rows and 2 output rows, output row 1 starts at 3, since 3 * 2
    // / 5 is 1 while 2 * 2 / 5 is 0.
    return CeilDivide(i * source, output);
}

} // namespace

QSize ReducedSize(QSize source, int minWidth, int minHeight)
{
    const long long width = source.width(), height = source.height();
    minWidth = std::max(minWidth, 0);
    minHeight = std::max(minHeight, 0);
    if ((minWidth == 0 && minHeight == 0) || (minWidth >= width && minHeight >= height))
        return source;
    long long w, h;
    // Compares the two scales by cross-multiplying, free of rounding; the side that needs the
    // larger scale is met exactly and the other is rounded up. For 4000 x 3000 and at least 200 x
    // 200 the height decides, giving 267 x 200.
    if (minWidth * height >= minHeight * width) {
        w = std::min<long long>(minWidth, width);
        h = std::clamp(CeilDivide(height * w, width), 1LL, height);
    } else {
        h = std::min<long long>(minHeight, height);
        w = std::clamp(CeilDivide(width * h, height), 1LL, width);
    }
    // A request for a few pixels of a huge picture: larger, so that the sums fit.
    while (CeilDivide(width, w) * CeilDivide(height, h) > kMaxBoxPixels) {
        // 20000 x 20000 asked for at 1 x 1 doubles to 8 x 8, whose boxes of 2500 x 2500 are the
        // first within the limit of 16843009 pixels.
        w = std::min(width, w * 2);
        h = std::min(height, h * 2);
    }
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// Needs an output no larger than the source in either direction, as ReducedSize gives; an output
// column without source columns would make Finish divide by zero.
BoxScaler::BoxScaler(QSize source, QSize output, SourceAlpha alpha)
    : FSource(source)
    , FOutput(output)
    , FAlpha(alpha)
    , FDirect(source == output)
    , FImage(output, alpha == SourceAlpha::None ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied)
    , FPixelsLeft(static_cast<std::size_t>(output.height()))
    , FRowsLeft(output.height())
{
    if (FImage.isNull())
        throw EOutOfResources(Filled(TranslatedText("Pictures", "Not enough memory for a picture %1"),
            { SizeText(output.width(), output.height()) }));
    for (int row = 0; row < output.height(); ++row)
        FPixelsLeft[static_cast<std::size_t>(row)] = std::int64_t { source.width() }
            * (FirstSourceOf(row + 1, source.height(), output.height())
                - FirstSourceOf(row, source.height(), output.height()));
    if (FDirect)
        return;
    FColumnOf.resize(static_cast<std::size_t>(source.width()));
    FColumnSpan.resize(static_cast<std::size_t>(output.width()));
    for (int x = 0; x < source.width(); ++x) {
        const int column = static_cast<int>(std::int64_t { x } * output.width() / source.width());
        FColumnOf[static_cast<std::size_t>(x)] = column;
        ++FColumnSpan[static_cast<std::size_t>(column)];
    }
    FSums.resize(static_cast<std::size_t>(output.height()));
}

namespace {

// Averages are taken over premultiplied colours so that clear pixels lend no colour: opaque red
// beside fully transparent green gives red 128, green 0, alpha 128.
QRgb Premultiplied(QRgb pixel, SourceAlpha alpha)
{
    switch (alpha) {
    case SourceAlpha::None:
        return pixel | 0xFF000000u;
    case SourceAlpha::Straight:
        return qPremultiply(pixel);
    case SourceAlpha::Premultiplied:
        break;
    }
    return pixel;
}

// The sums of every source pixel's channels in its output column; for each kind of alpha apart,
// so that the loop over every pixel of the picture does not ask.
template <SourceAlpha alpha>
void Accumulate(std::uint32_t* sums, const int* columnOf, const QRgb* pixels, int count, int first, int step)
{
    // A whole row: each output column's source pixels one after another, summed in registers.
    if (first == 0 && step == 1) {
        // columnOf never falls as x grows, so equal columns lie together; only the inner loop
        // advances x.
        for (int x = 0; x < count;) {
            const int column = columnOf[x];
            std::uint32_t blue = 0, green = 0, red = 0, opacity = 0;
            for (; x < count && columnOf[x] == column; ++x) {
                const QRgb pixel = Premultiplied(pixels[x], alpha);
                blue += pixel & 0xFF;
                green += pixel >> 8 & 0xFF;
                red += pixel >> 16 & 0xFF;
                opacity += pixel >> 24;
            }
            std::uint32_t* sum = sums + static_cast<std::ptrdiff_t>(column) * kChannels;
            sum[0] += blue;
            sum[1] += green;
            sum[2] += red;
            sum[3] += opacity;
        }
        return;
    }
    for (int i = 0, x = first; i < count; ++i, x += step) {
        const QRgb pixel = Premultiplied(pixels[i], alpha);
        std::uint32_t* sum = sums + static_cast<std::ptrdiff_t>(columnOf[x]) * kChannels;
        sum[0] += pixel & 0xFF;
        sum[1] += pixel >> 8 & 0xFF;
        sum[2] += pixel >> 16 & 0xFF;
        if constexpr (alpha != SourceAlpha::None)
            sum[3] += pixel >> 24;
    }
}

} // namespace

void BoxScaler::Add(int y, const QRgb* pixels, int count, int first, int step)
{
    if (y < 0 || y >= FSource.height() || count <= 0)
        return;
    const int row = static_cast<int>(std::int64_t { y } * FOutput.height() / FSource.height());
    std::int64_t& left = FPixelsLeft[static_cast<std::size_t>(row)];
    // A finished row takes nothing more; going on would open new sums and count the row twice in
    // FRowsLeft.
    if (left <= 0)
        return;
    // Clips to the columns that exist: with width 10, first 4 and step 8, only column 4 remains,
    // so count is at most 1.
    count = std::min(count, static_cast<int>(CeilDivide(FSource.width() - first, step)));
    if (FDirect) {
        auto* line = reinterpret_cast<QRgb*>(FImage.scanLine(row));
        for (int i = 0, x = first; i < count; ++i, x += step)
            line[x] = Premultiplied(pixels[i], FAlpha);
    } else {
        std::unique_ptr<std::uint32_t[]>& sums = FSums[static_cast<std::size_t>(row)];
        if (!sums)
            sums = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(FOutput.width()) * kChannels);
        switch (FAlpha) {
        case SourceAlpha::None:
            Accumulate<SourceAlpha::None>(sums.get(), FColumnOf.data(), pixels, count, first, step);
            break;
        case SourceAlpha::Straight:
            Accumulate<SourceAlpha::Straight>(sums.get(), FColumnOf.data(), pixels, count, first, step);
            break;
        case SourceAlpha::Premultiplied:
            Accumulate<SourceAlpha::Premultiplied>(sums.get(), FColumnOf.data(), pixels, count, first, step);
            break;
        }
    }
    // Counts pixels without noting which came, so each must be given just once; a repeated one
    // would close the row before its last pixel arrived.
    left -= count;
    if (left <= 0)
        Finish(row);
}

void BoxScaler::Finish(int row)
{
    // Comes before the direct return because Complete relies on it in both modes.
    --FRowsLeft;
    if (FDirect)
        return;
    std::unique_ptr<std::uint32_t[]> sums = std::move(FSums[static_cast<std::size_t>(row)]);
    const std::uint32_t rows
        = static_cast<std::uint32_t>(FirstSourceOf(row + 1, FSource.height(), FOutput.height())
            - FirstSourceOf(row, FSource.height(), FOutput.height()));
    auto* line = reinterpret_cast<QRgb*>(FImage.scanLine(row));
    for (int column = 0; column < FOutput.width(); ++column) {
        const std::uint32_t* sum = &sums[static_cast<std::size_t>(column) * kChannels];
        const std::uint64_t n = std::uint64_t { rows } * FColumnSpan[static_cast<std::size_t>(column)];
        // Adds half of n to round to nearest: 1018 over 4 pixels gives 255, not 254. The 64-bit n
        // keeps a sum near the 32-bit limit from wrapping when that half is added.
        const auto mean = [n](std::uint32_t total) { return static_cast<int>((total + n / 2) / n); };
        line[column] = qRgba(
            mean(sum[2]), mean(sum[1]), mean(sum[0]), FAlpha == SourceAlpha::None ? 255 : mean(sum[3]));
    }
}

std::size_t BoxScaler::PeakBytes(QSize source, QSize output, long long openRows)
{
    const std::size_t width = static_cast<std::size_t>(output.width());
    const std::size_t height = static_cast<std::size_t>(output.height());
    std::size_t bytes = width * height * 4 + height * sizeof(std::int64_t);
    if (source == output)
        return bytes;
    bytes += static_cast<std::size_t>(source.width()) * sizeof(int) + width * sizeof(int);
    // The output rows those source rows fall in, and one more where a band ends mid-row.
    const std::size_t open = static_cast<std::size_t>(
        std::min<long long>(output.height(), CeilDivide(openRows * output.height(), source.height()) + 1));
    // Giving 3000 source rows one at a time to 200 output rows counts 1 + 1 open rows; with all
    // 3000 open the count is capped at 200.
    return bytes + height * sizeof(void*) + open * width * kChannels * sizeof(std::uint32_t);
}

} // namespace platform::codecs
