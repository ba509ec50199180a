/*
 * Draws one house picture into a WMF and into an EMF and returns the bytes of either file as a
 * string. The shapes are given once on a grid; a Layout turns grid points into the units of the
 * file at hand, and one template sends the same calls to either builder. Pen, brush and position
 * stay set in the builder between calls, so the order of calls decides both the colours and what
 * covers what.
 */
#include "VectorDrawing.h"

#include "EmfBuilder.h"
#include "WmfBuilder.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace samples {
namespace {

using metafile_builders::ColorRef;
using metafile_builders::EmfBuilder;
using metafile_builders::Extent;
using metafile_builders::Point;
using metafile_builders::Rgb;
using metafile_builders::WmfBuilder;

constexpr Extent kPixels { 400, 300 };
// The WMF's logical units: 2.5 per pixel, so its coordinates keep some precision.
constexpr Extent kWmfUnits { 1000, 750 };
// 240 units per inch at 2.5 units per pixel makes 96 pixels per inch. If kWmfUnits changes, this
// has to change in proportion to keep the picture's size.
constexpr std::uint16_t kWmfUnitsPerInch = 240;

// The drawing is laid out on a 1000 x 750 grid and scaled to each file's units.
class Layout {
public:
    explicit Layout(Extent extent)
        : FExtent(extent)
    {
    }
    // Multiplies first, since x / 1000 alone would be 0 for x below 1000. The division truncates:
    // grid (912, 188) becomes (364, 75) in the EMF and stays as it is in the WMF.
    Point At(int x, int y) const { return { x * FExtent.width / 1000, y * FExtent.height / 750 }; }
    // Scales by the width whatever the direction, which holds while the extent is 4:3 like the
    // grid. A pen of 4 becomes 1600 / 1000 = 1 in the EMF; a length below 3 would become 0 there.
    int Length(int length) const { return length * FExtent.width / 1000; }
    std::vector<Point> Polygon(std::initializer_list<Point> grid) const
    {
        std::vector<Point> points;
        for (const Point& p : grid)
            points.push_back(At(p.x, p.y));
        return points;
    }
    // Takes centre and radius in grid units but returns a scaled point, which must not go through
    // At again.
    Point OnCircle(Point centre, int radius, double angle) const
    {
        return At(centre.x + static_cast<int>(std::lround(radius * std::cos(angle))),
            centre.y + static_cast<int>(std::lround(radius * std::sin(angle))));
    }
    std::vector<Point> RegularPolygon(Point centre, int radius, int corners) const
    {
        std::vector<Point> points;
        for (int i = 0; i < corners; ++i)
            points.push_back(OnCircle(centre, radius, 2 * std::numbers::pi * i / corners));
        return points;
    }

private:
    Extent FExtent;
};

// Named web colours: libwmf writes the nearest named colour, so with these both files show the
// same ones.
constexpr ColorRef kOutline = Rgb(47, 79, 79); // darkslategray
constexpr ColorRef kSky = Rgb(135, 206, 250); // lightskyblue
constexpr ColorRef kMeadow = Rgb(154, 205, 50); // yellowgreen
constexpr ColorRef kSun = Rgb(255, 215, 0); // gold
constexpr ColorRef kPath = Rgb(222, 184, 135); // burlywood
constexpr ColorRef kWall = Rgb(210, 105, 30); // chocolate
constexpr ColorRef kRoof = Rgb(178, 34, 34); // firebrick
constexpr ColorRef kDoor = Rgb(139, 69, 19); // saddlebrown
constexpr ColorRef kWindow = Rgb(255, 255, 224); // lightyellow
constexpr ColorRef kTrunk = Rgb(160, 82, 45); // sienna
constexpr ColorRef kLeaves = Rgb(34, 139, 34); // forestgreen

template <typename Builder> void DrawHouse(Builder& builder, Extent extent)
{
    const Layout grid(extent);
    builder.Pen(kOutline, grid.Length(4));
    builder.SolidBrush(kSky).Rectangle(grid.At(0, 0), grid.At(1000, 560));
    builder.SolidBrush(kMeadow).Rectangle(grid.At(0, 560), grid.At(1000, 750));

    const Point sunCentre { 820, 150 };
    builder.Pen(kSun, grid.Length(12));
    for (int ray = 0; ray < 8; ++ray) {
        // The half step puts the rays at 22.5, 67.5 degrees and so on. They start at radius 100,
        // clear of the disc's 80.
        const double angle = 2 * std::numbers::pi * (ray + 0.5) / 8;
        builder.MoveTo(grid.OnCircle(sunCentre, 100, angle)).LineTo(grid.OnCircle(sunCentre, 140, angle));
    }
    // Without this the sun and the shapes after it would be edged with the wide gold pen.
    builder.Pen(kOutline, grid.Length(4));
    builder.SolidBrush(kSun).Polygon(grid.RegularPolygon(sunCentre, 80, 16));

    builder.SolidBrush(kPath).Polygon(
        grid.Polygon({ { 370, 620 }, { 440, 620 }, { 520, 750 }, { 290, 750 } }));
    builder.SolidBrush(kWall).Rectangle(grid.At(250, 380), grid.At(560, 620));
    // Drawn after the wall because its foot at 390 has to cover the wall's top edge at 380.
    builder.SolidBrush(kRoof).Polygon(grid.Polygon({ { 220, 390 }, { 405, 240 }, { 590, 390 } }));
    builder.SolidBrush(kDoor).Rectangle(grid.At(370, 480), grid.At(440, 620));
    builder.SolidBrush(kWindow).Rectangle(grid.At(470, 430), grid.At(530, 490));
    builder.MoveTo(grid.At(500, 430)).LineTo(grid.At(500, 490));
    builder.MoveTo(grid.At(470, 460)).LineTo(grid.At(530, 460));

    builder.SolidBrush(kTrunk).Rectangle(grid.At(700, 470), grid.At(730, 620));
    builder.SolidBrush(kLeaves).Polygon(grid.RegularPolygon({ 715, 420 }, 80, 7));
}

} // namespace

std::string HouseWmf()
{
    WmfBuilder builder(kWmfUnits);
    DrawHouse(builder, kWmfUnits);
    return builder.Placeable(kWmfUnitsPerInch);
}

std::string HouseEmf()
{
    EmfBuilder builder(kPixels, metafile_builders::FrameForPixels(kPixels));
    DrawHouse(builder, kPixels);
    return builder.Bytes();
}

} // namespace samples
