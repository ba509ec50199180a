/*
 * Checks the bevels of panels and bevel controls, both as the space they take from aligned
 * children and as the pixels they paint. The layout test reads a child's bounds after alignment,
 * with no painting involved. The others call PaintWindow directly and compare pixels with system
 * colours, which ColorToRGB first turns into plain RGB values.
 */
#include "BackingImage_p.h"
#include "ExtCtrls.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Edge {
    const char* what;
    TBevelCut outer, inner;
    int width;
    int inset; // where aligned children start
};

// Each edge present adds the bevel width to the inset: two edges of width 1 give 2, one of width 3
// gives 3, and with none the width has no effect.
const Edge kEdges[] = {
    { "the default raised edge", bvRaised, bvNone, 1, 1 },
    { "no edge", bvNone, bvNone, 1, 0 },
    { "outer and inner edges", bvLowered, bvRaised, 1, 2 },
    { "a wide edge", bvRaised, bvNone, 3, 3 },
};

TEST(Panel, AlignedChildrenShareTheAreaInsideTheEdge)
{
    for (const Edge& edge : kEdges) {
        SCOPED_TRACE(edge.what);
        TPanel panel(nullptr);
        panel.SetBounds(0, 0, 100, 60);
        panel.SetBevelOuter(edge.outer);
        panel.SetBevelInner(edge.inner);
        panel.SetBevelWidth(edge.width);
        auto* child = new TPanel(&panel);
        child->SetParent(&panel);
        child->SetAlign(alClient);
        EXPECT_EQ(child->Left(), edge.inset);
        EXPECT_EQ(child->Top(), edge.inset);
        EXPECT_EQ(child->Width(), 100 - 2 * edge.inset);
        EXPECT_EQ(child->Height(), 60 - 2 * edge.inset);
    }
}

TEST(Panel, ARaisedEdgeIsLightAboveAndLeftAndDarkBelowAndRight)
{
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 40, 30);
    panel.PaintWindow(panel.ClientRect());
    const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
    EXPECT_EQ(PixelAt(&panel, 0, 0), light);
    EXPECT_EQ(PixelAt(&panel, 0, 28), light);
    EXPECT_EQ(PixelAt(&panel, 38, 0), light);
    // In a 40 x 30 panel the last column is 39 and the last row 29. The dark sides own the two
    // shared corners, so the light lines stop at 38 across and 28 down.
    EXPECT_EQ(PixelAt(&panel, 39, 0), dark);
    EXPECT_EQ(PixelAt(&panel, 0, 29), dark);
    EXPECT_EQ(PixelAt(&panel, 39, 29), dark);
    EXPECT_EQ(PixelAt(&panel, 1, 1), ColorToRGB(clBtnFace));

    panel.SetBevelOuter(bvLowered);
    panel.PaintWindow(panel.ClientRect());
    EXPECT_EQ(PixelAt(&panel, 0, 0), dark);
    EXPECT_EQ(PixelAt(&panel, 39, 29), light);
}

TEST(Bevel, ALoweredTopLineIsADarkRowOverALightRow)
{
    TBevel bevel(nullptr);
    bevel.SetBounds(0, 0, 165, 4);
    bevel.SetShape(bsTopLine);
    bevel.PaintWindow(bevel.ClientRect());
    const QImage& shown = BackingImageOf(&bevel);
    const auto rgb = [&shown](int x, int y) {
        const QRgb p = shown.pixel(x, y);
        // A pixel that is not fully opaque becomes clNone, so the check of row 2 shows that
        // nothing solid was painted below the two lines.
        return qAlpha(p) == 255 ? RGB(qRed(p), qGreen(p), qBlue(p)) : clNone;
    };
    EXPECT_EQ(rgb(80, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(rgb(80, 1), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(rgb(80, 2), clNone);
}

} // namespace
