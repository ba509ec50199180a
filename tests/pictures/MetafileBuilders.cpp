/*
 * Draws test pictures through the WMF and EMF builders and returns the finished files as strings.
 * The plain samples share one set of shapes scaled to an extent and one drawing routine, so both
 * formats and both kinds of WMF show the same picture. Two further functions make WMF files that
 * are small but heavy to draw.
 */
#include "MetafileBuilders.h"

#include <vector>

namespace metafile_test {
namespace {

using metafile_builders::EmfBuilder;
using metafile_builders::Point;
using metafile_builders::Rgb;
using metafile_builders::WmfBuilder;

// The sample's geometry in the units of an extent.
struct SampleShapes {
    // Multiplying before dividing loses less in whole numbers: a width of 64 gives 64 * 6 / 10 =
    // 38, while 64 / 10 * 6 would give 36.
    explicit SampleShapes(SampleExtent e)
        : rectTopLeft { e.width / 10, e.height / 10 }
        , rectBottomRight { e.width / 2, e.height / 2 }
        , triangle { { e.width * 6 / 10, e.height / 10 }, { e.width * 9 / 10, e.height / 10 },
            { e.width * 9 / 10, e.height / 2 } }
        , lineFrom { e.width / 10, e.height * 8 / 10 }
        , lineTo { e.width * 9 / 10, e.height * 8 / 10 }
        , lineWidth(e.height * 6 / 100)
    {
    }
    Point rectTopLeft, rectBottomRight;
    std::vector<Point> triangle;
    Point lineFrom, lineTo;
    int lineWidth;
};

// Both builders draw with the same calls.
template <typename Builder> void DrawSample(Builder& builder, SampleExtent extent)
{
    const SampleShapes shapes(extent);
    // The pen comes last so that the green stroke applies to the line and not to the outlines of
    // the filled shapes.
    builder.SolidBrush(Rgb(255, 0, 0))
        .Rectangle(shapes.rectTopLeft, shapes.rectBottomRight)
        .SolidBrush(Rgb(0, 0, 255))
        .Polygon(shapes.triangle)
        .Pen(Rgb(0, 255, 0), shapes.lineWidth)
        .MoveTo(shapes.lineFrom)
        .LineTo(shapes.lineTo);
}

WmfBuilder SampleWmfRecords(SampleExtent extent)
{
    WmfBuilder builder(extent);
    DrawSample(builder, extent);
    return builder;
}

} // namespace

std::string SampleWmf(const WmfPlaceable& placeable)
{
    return SampleWmfRecords({ placeable.right, placeable.bottom }).Placeable(placeable.unitsPerInch);
}

std::string SampleStandardWmf(SampleExtent extent)
{
    return SampleWmfRecords(extent).Standard();
}

std::string TinyExtentWmf(int records)
{
    // Far outside the few units of the window, yet still within the signed 16 bits of a WMF
    // coordinate.
    constexpr int kFar = 30000;
    WmfBuilder builder({ 4, 3 });
    for (int i = 0; i < records; ++i) {
        builder.Pen(Rgb(static_cast<std::uint8_t>(i * 37), 0, 255), 2 + i % 3);
        // Through the middle of the picture, from far outside it to far outside it.
        const int slope = i % 2 ? -1 : 1;
        // Of every four turns two draw lines and two rectangles; turn 0 runs from (-29998, -29999)
        // to (30002, 30001).
        if (i % 4 < 2)
            builder.MoveTo({ 2 - kFar, 1 - slope * kFar }).LineTo({ 2 + kFar, 1 + slope * kFar });
        else
            builder.SolidBrush(Rgb(255, static_cast<std::uint8_t>(i), 0))
                .Rectangle({ i - kFar, -kFar }, { kFar, kFar - i });
    }
    // At one unit per inch: 384 x 288 pixels.
    return builder.Placeable(1);
}

std::string LongPolylinesWmf(int lines, int points)
{
    constexpr int kSide = 20000;
    WmfBuilder builder({ kSide, kSide });
    builder.Pen(Rgb(0, 0, 0), 1);
    std::vector<Point> zigzag(static_cast<std::size_t>(points));
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < points; ++i)
            zigzag[static_cast<std::size_t>(i)]
                = { (i * 7919 + line * 31) % kSide, (i % 2 ? kSide - line * 13 : line * 17) % kSide };
        builder.Polyline(zigzag);
    }
    return builder.Placeable(1440);
}

std::string SampleEmf(SampleExtent bounds, EmfFrame frame)
{
    EmfBuilder builder(bounds, frame);
    DrawSample(builder, bounds);
    return builder.Bytes();
}

} // namespace metafile_test
