/*
 * Draws one sample picture through either metafile builder. SampleShapes scales the geometry to
 * the extent, DrawSample issues the calls, and the public functions differ in how they wrap the
 * resulting records.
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
    // Multiplying before dividing keeps precision in integers: a width of 15 gives 15 * 6 / 10 =
    // 9, where 15 / 10 * 6 would give 6. The line width becomes 0 for heights below 17.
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
    // Each brush is chosen before the shape it fills, and the pen comes last so that green applies
    // to the line alone.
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
    // The box starts at 0,0, so right and bottom serve as width and height.
    return SampleWmfRecords({ placeable.right, placeable.bottom }).Placeable(placeable.unitsPerInch);
}

std::string SampleStandardWmf(SampleExtent extent)
{
    return SampleWmfRecords(extent).Standard();
}

std::string SampleEmf(SampleExtent bounds, EmfFrame frame)
{
    EmfBuilder builder(bounds, frame);
    DrawSample(builder, bounds);
    return builder.Bytes();
}

} // namespace metafile_test
