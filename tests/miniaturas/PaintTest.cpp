/*
 * Paints single thumbnail views offscreen and compares the resulting pixels with exact colours,
 * for each selection look, for empty or absent pictures and for proportional fitting. The shared
 * fixture fills a strip with two items of one flat colour, and the helpers paint a view, select an
 * item and check rectangles, the frame and the ring outside it. Tests change the strip first and
 * then paint explicitly, because the pixels are read from the view's last paint. One further test
 * needs no strip: it runs the fast lightening pass and its reference over identical noise and
 * demands equal results.
 */
#include "StripFixture.h"
#include "UPanelMiniaturas_p.h"

#include "BackingImage_p.h"
#include "GraphUtil.h"

#include <random>

using namespace striptest;
using namespace platform;

namespace {

constexpr TColor kPictureColor = RGB(40, 90, 160);
constexpr TColor kSelection = RGB(255, 0, 255);

// A view is read from outside in: pixel 0 is the outer ring, pixel 1 the frame, and the interior
// runs from 2 up to but not including W - 2 and H - 2.
class PaintTest : public StripTest {
protected:
    PaintTest()
    {
        strip->SetColor(clMenuBar);
        strip->SetSelectionColor(kSelection);
        // One flat colour per picture means that scaling it to the view cannot change the colour
        // the tests expect.
        for (int i = 0; i < 2; ++i) {
            auto* item = new TMiniaturaItem(strip->Miniaturas());
            TPicture picture;
            TBitmap* bitmap = picture.Bitmap();
            bitmap->SetWidth(40);
            bitmap->SetHeight(30);
            bitmap->Canvas()->Brush()->SetColor(kPictureColor);
            bitmap->Canvas()->FillRect(Rect(0, 0, 40, 30));
            item->SetImagenMiniatura(&picture);
        }
        view = strip->GetPanel(0);
        W = view->Width();
        H = view->Height();
    }
    void Paint(TPanelImagen* target) { target->PaintWindow(target->ClientRect()); }
    // The look is set before the index and the paint comes last, so the pixels read afterwards
    // show both. Only item 0 is ever selected here, the one that view starts on.
    void Select(TTipoSeleccion look)
    {
        strip->SetSelectionType(look);
        strip->SetItemIndex(0);
        Paint(view);
    }
    TColor At(int x, int y) const { return PixelAt(view, x, y); }
    // Every pixel of a rectangle has the colour, each channel within tolerance.
    ::testing::AssertionResult Filled(const TRect& r, TColor expected, int tolerance = 0) const
    {
        // Right and Bottom are exclusive, as in TRect. An empty rectangle passes without reading a
        // pixel, so callers must be sure theirs has an area.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const TColor c = At(x, y);
                if (std::abs(GetRValue(c) - GetRValue(expected)) > tolerance
                    || std::abs(GetGValue(c) - GetGValue(expected)) > tolerance
                    || std::abs(GetBValue(c) - GetBValue(expected)) > tolerance)
                    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << std::hex
                                                         << c << ", expected " << expected;
            }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Frame(TColor expected) const
    {
        for (const TRect& side : { Rect(1, 1, W - 1, 2), Rect(1, H - 2, W - 1, H - 1), Rect(1, 1, 2, H - 1),
                 Rect(W - 2, 1, W - 1, H - 1) })
            if (auto result = Filled(side, expected); !result)
                return result;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult OuterRing(TColor expected) const
    {
        for (const TRect& side :
            { Rect(0, 0, W, 1), Rect(0, H - 1, W, H), Rect(0, 0, 1, H), Rect(W - 1, 0, W, H) })
            if (auto result = Filled(side, expected); !result)
                return result;
        return ::testing::AssertionSuccess();
    }

    TPanelImagen* view = nullptr;
    // Taken from view 0 and also used for the second view, which relies on both having the same
    // size.
    int W = 0, H = 0;
};

// Pixels read back are plain RGB, so the system colour is resolved before any comparison.
const TColor kBackground = ColorToRGB(clMenuBar);

} // namespace

TEST_F(PaintTest, AViewDrawsItsFrameAndFillsItWithThePicture)
{
    // Guards the interior check below, which would pass on an empty rectangle if the view were too
    // narrow.
    ASSERT_GT(W, 10);
    Paint(view);
    EXPECT_TRUE(OuterRing(kBackground));
    EXPECT_TRUE(Frame(clBlack));
    EXPECT_TRUE(Filled(Rect(2, 2, W - 2, H - 2), kPictureColor));
}

TEST_F(PaintTest, AnEmptyPictureShowsAWhiteFrameInterior)
{
    TPicture empty;
    strip->Miniaturas()->GetItem(1)->SetImagenMiniatura(&empty);
    view = strip->GetPanel(1);
    Paint(view);
    EXPECT_TRUE(Frame(clBlack));
    EXPECT_TRUE(Filled(Rect(2, 2, W - 2, H - 2), clWhite));
    EXPECT_TRUE(OuterRing(kBackground));
}

TEST_F(PaintTest, AViewWithoutItemDrawsOnlyItsBackground)
{
    TPanelImagen lone(strip);
    lone.SetParent(strip);
    lone.PaintWindow(lone.ClientRect());
    // A sample every 7 pixels in both directions, starting at the corner, where a ring or frame
    // would show.
    for (int y = 0; y < lone.Height(); y += 7)
        for (int x = 0; x < lone.Width(); x += 7)
            ASSERT_EQ(PixelAt(&lone, x, y), kBackground);
}

TEST_F(PaintTest, NoneShowsNoMark)
{
    Select(tsNone);
    EXPECT_TRUE(OuterRing(kBackground));
    EXPECT_TRUE(Frame(clBlack));
    EXPECT_TRUE(Filled(Rect(2, 2, W - 2, H - 2), kPictureColor));
}

TEST_F(PaintTest, RectangleDrawsAThreePixelOutlineInTheSelectionColour)
{
    Select(tsRectangle);
    for (const TRect& band :
        { Rect(0, 0, W, 3), Rect(0, H - 3, W, H), Rect(0, 0, 3, H), Rect(W - 3, 0, W, H) })
        EXPECT_TRUE(Filled(band, kSelection));
    // The outline covers the ring, the frame and the first interior pixel (0, 1 and 2), so the
    // picture starts at 3 here and not at 2.
    EXPECT_TRUE(Filled(Rect(3, 3, W - 3, H - 3), kPictureColor));
}

TEST_F(PaintTest, HighlightLightensTheInteriorOnly)
{
    Select(tsHighlight);
    const TColor lightened = ColorAdjustLuma(kPictureColor, 70, false);
    // If lightening left this colour unchanged, the check below could not tell a highlighted view
    // from a plain one.
    ASSERT_NE(lightened, kPictureColor);
    EXPECT_TRUE(Filled(Rect(2, 2, W - 2, H - 2), lightened, 1));
    EXPECT_TRUE(Frame(clBlack));
    EXPECT_TRUE(OuterRing(kBackground));
}

TEST_F(PaintTest, HighRectangleLightensOverTheOutlinesInnerEdge)
{
    Select(tsHighRectangle);
    EXPECT_TRUE(Filled(Rect(0, 0, W, 2), kSelection)) << "outside the highlight the outline stays";
    EXPECT_TRUE(Filled(Rect(0, 0, 2, H), kSelection));
    // The inner edge of the outline (column and row 2) lies inside the highlight.
    const TColor lightOutline = ColorAdjustLuma(kSelection, 70, false);
    // The rows near the corners are left out and the tolerance is wide, so the next line
    // separately rules out the unlightened selection colour.
    EXPECT_TRUE(Filled(Rect(2, 4, 3, H - 4), lightOutline, 40));
    EXPECT_NE(At(2, H / 2), kSelection);
    EXPECT_TRUE(Filled(Rect(6, 6, W - 6, H - 6), ColorAdjustLuma(kPictureColor, 70, false), 1));
}

TEST_F(PaintTest, DebugWritesAnSOnWhiteAndLightensNothing)
{
    Select(tsDebug);
    int dark = 0, white = 0;
    // The letter's exact shape depends on the font, so dark and white pixels are counted among the
    // 60 in this corner instead of being compared one by one.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x) {
            const TColor c = At(x, y);
            dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
            white += c == clWhite;
        }
    EXPECT_GT(dark, 3) << "the letter";
    EXPECT_GT(white, 10) << "its white ground";
    EXPECT_TRUE(Filled(Rect(12, 12, W - 2, H - 2), kPictureColor));
}

TEST_F(PaintTest, OnlyTheViewWhoseNumberMatchesItsItemShowsTheMark)
{
    strip->SetSelectionType(tsRectangle);
    // View 0 still shows item 0 but now carries number 1. It must stay unmarked both before and
    // after item 1 is selected, although its number then equals the selected index.
    view->SetSelectedIndex(1);
    Paint(view);
    EXPECT_TRUE(OuterRing(kBackground));
    strip->SetItemIndex(1);
    Paint(view);
    EXPECT_TRUE(OuterRing(kBackground));
    EXPECT_EQ(strip->GetPanel(1)->SelectedIndex(), 1);
}

TEST_F(PaintTest, AfterEveryLookTheNextFrameIsBlackOnWhite)
{
    TPicture empty;
    strip->Miniaturas()->GetItem(1)->SetImagenMiniatura(&empty);
    for (const TTipoSeleccion look : { tsDebug, tsRectangle, tsHighlight, tsHighRectangle }) {
        Select(look);
        // Pen and brush outlive a paint, so a look that left its own settings behind would spoil
        // the next frame drawn on the same canvas.
        EXPECT_EQ(view->Canvas()->Pen()->Width(), 1);
        EXPECT_EQ(view->Canvas()->Pen()->Color(), clBlack);
        EXPECT_EQ(view->Canvas()->Brush()->Style(), bsSolid);
        // Clearing the selection makes the repaint use the plain look, and each pass of the loop
        // ends with nothing selected.
        strip->SetItemIndex(-1);
        Paint(view);
        EXPECT_TRUE(Frame(clBlack)) << look;
        EXPECT_TRUE(OuterRing(kBackground)) << look;
        TPanelImagen* other = strip->GetPanel(1);
        other->PaintWindow(other->ClientRect());
        EXPECT_EQ(PixelAt(other, 1, 1), clBlack);
        EXPECT_EQ(PixelAt(other, W / 2, H / 2), clWhite);
    }
}

TEST(LightenCanvas, TheFastPassEqualsThePixelByPixelReference)
{
    // The fixed seed gives the same noise on each run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    TBitmap fast, reference;
    for (TBitmap* b : { &fast, &reference }) {
        // Both sides are odd, so a pass working on blocks of 2, 4 or 8 pixels would have a
        // remainder to handle in each row.
        b->SetWidth(251);
        b->SetHeight(199);
    }
    for (int y = 0; y < 199; ++y)
        for (int x = 0; x < 251; ++x) {
            // The mask keeps the low 24 bits, so the value is a plain RGB colour and not a system
            // colour, which is flagged in the high byte.
            const TColor c = static_cast<TColor>(random() & 0xFFFFFF);
            fast.Canvas()->SetPixels(x, y, c);
            reference.Canvas()->SetPixels(x, y, c);
        }
    miniaturas::LightenCanvas(fast.Canvas());
    miniaturas::LightenCanvasReference(reference.Canvas());
    for (int y = 0; y < 199; ++y)
        for (int x = 0; x < 251; ++x)
            ASSERT_EQ(fast.Canvas()->Pixels(x, y), reference.Canvas()->Pixels(x, y)) << x << "," << y;
}

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct FitCase {
    const char* name;
    int width;
    int height;
};

class ProportionalFit : public PaintTest, public ::testing::WithParamInterface<FitCase> { };

} // namespace

// The picture keeps its aspect ratio inside the frame and is centred; the bands beside it show
// the view's colour. Stretching, the default, fills the whole interior (tested above).
TEST_P(ProportionalFit, CentresThePictureInTheViewsColour)
{
    const FitCase& fit = GetParam();
    TPicture picture;
    TBitmap* bitmap = picture.Bitmap();
    bitmap->SetWidth(fit.width);
    bitmap->SetHeight(fit.height);
    bitmap->Canvas()->Brush()->SetColor(kPictureColor);
    bitmap->Canvas()->FillRect(Rect(0, 0, fit.width, fit.height));
    strip->Miniaturas()->GetItem(0)->SetImagenMiniatura(&picture);
    EXPECT_EQ(strip->ThumbnailFit(), tfStretch);
    strip->SetThumbnailFit(tfProportional);
    Paint(view);

    const int areaWidth = W - 4, areaHeight = H - 4;
    // Cross-multiplying compares the two aspect ratios without integer division. Portrait means
    // narrower than the area, not taller than wide. In an area of 116 x 80, say, 20 x 58 gives
    // 1600 < 6728: it is shown 1600 / 58 = 27 wide, with left at 2 + 89 / 2 = 46. For 90 x 12,
    // 7200 is not below 1392, so it is shown 1392 / 90 = 15 high.
    const bool portrait = fit.width * areaHeight < fit.height * areaWidth;
    const int shownWidth = portrait ? fit.width * areaHeight / fit.height : areaWidth;
    const int shownHeight = portrait ? areaHeight : fit.height * areaWidth / fit.width;
    const int left = 2 + (areaWidth - shownWidth) / 2, top = 2 + (areaHeight - shownHeight) / 2;
    const TColor ground = ColorToRGB(view->Color());
    // One pixel is left at each edge of the picture for the scaling's rounding.
    EXPECT_TRUE(Filled(Rect(left + 1, top + 1, left + shownWidth - 1, top + shownHeight - 1), kPictureColor));
    // The bands stop one pixel short of the picture, so with the pixel skipped inside it two are
    // unchecked at each of these edges.
    if (portrait) {
        EXPECT_TRUE(Filled(Rect(2, 2, left - 1, H - 2), ground));
        EXPECT_TRUE(Filled(Rect(left + shownWidth + 1, 2, W - 2, H - 2), ground));
    } else {
        EXPECT_TRUE(Filled(Rect(2, 2, W - 2, top - 1), ground));
        EXPECT_TRUE(Filled(Rect(2, top + shownHeight + 1, W - 2, H - 2), ground));
    }
    EXPECT_TRUE(Frame(clBlack));
    // The canvas keeps its white brush for the next frame.
    EXPECT_EQ(view->Canvas()->Brush()->Color(), clWhite);
}

// A picture far wider than high still shows, as one row across the middle; one far higher than
// wide as one column.
TEST_F(PaintTest, AFittedPanoramaKeepsOneRowAndATowerOneColumn)
{
    // Plain integer scaling would lose these pictures: in an area 116 wide, 4000 x 2 comes to 2 *
    // 116 / 4000 = 0 rows.
    const struct {
        const char* name;
        int width, height;
        bool row;
    } cases[] = { { "panorama", 4000, 2, true }, { "tower", 2, 4000, false } };
    strip->SetThumbnailFit(tfProportional);
    for (const auto& c : cases) {
        TPicture picture;
        picture.Bitmap()->SetWidth(c.width);
        picture.Bitmap()->SetHeight(c.height);
        picture.Bitmap()->Canvas()->Brush()->SetColor(kPictureColor);
        picture.Bitmap()->Canvas()->FillRect(Rect(0, 0, c.width, c.height));
        strip->Miniaturas()->GetItem(0)->SetImagenMiniatura(&picture);
        Paint(view);
        int shown = 0;
        // Walks across the thin side through the middle of the view, inside the frame. The match
        // is exact, so a row or column blended with the ground would not count.
        for (int i = 2; i < (c.row ? H : W) - 2; ++i)
            shown += (c.row ? At(W / 2, i) : At(i, H / 2)) == kPictureColor;
        EXPECT_EQ(shown, 1) << c.name;
    }
}

// The ratios, about 0.34 and 7.5, lie far apart, so a view whose interior ratio falls between them
// takes both branches of the test.
INSTANTIATE_TEST_SUITE_P(Pictures, ProportionalFit,
    ::testing::Values(FitCase { "Portrait", 20, 58 }, FitCase { "Landscape", 90, 12 }),
    [](const auto& info) { return info.param.name; });
