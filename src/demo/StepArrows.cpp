/*
 * Sizes the caller's bitmap to 16 x 16, clears it to the button colour, then switches brush and
 * pen to the arrow colour and lays triangles and bars over it. The clearing must come before the
 * colour change, as both fills use the same brush.
 */
#include "StepArrows.h"

namespace demo {

using namespace platform;

namespace {

constexpr int kSize = 16;
constexpr TColor kArrowColor = RGB(0, 64, 128);
constexpr TColor kBackground = clBtnFace;

// A triangle pointing right (or left when mirrored), its tip at column tip.
void Triangle(TCanvas* canvas, int tip, bool left)
{
    // Tip 6 mirrored puts the base at column 12; tip 9 unmirrored puts it at 3.
    const int base = left ? tip + 6 : tip - 6;
    const TPoint points[] = { { base, 2 }, { tip, 8 }, { base, 14 } };
    canvas->Polygon(points, 3);
}

} // namespace

void DrawStepArrow(TBitmap* Glyph, TArrowDirection Direction)
{
    Glyph->SetWidth(kSize);
    Glyph->SetHeight(kSize);
    TCanvas* canvas = Glyph->Canvas();
    canvas->Brush()->SetColor(kBackground);
    canvas->FillRect(Rect(0, 0, kSize, kSize));
    canvas->Brush()->SetColor(kArrowColor);
    canvas->Pen()->SetColor(kArrowColor);
    switch (Direction) {
    case adFirst:
        // FillRect leaves out the right and bottom edges: columns 3 and 4, rows 2 to 14, as tall
        // as the triangle.
        canvas->FillRect(Rect(3, 2, 5, 15));
        Triangle(canvas, 6, true);
        break;
    case adPrior:
        Triangle(canvas, 4, true);
        Triangle(canvas, 9, true);
        break;
    case adNext:
        Triangle(canvas, 6, false);
        Triangle(canvas, 11, false);
        break;
    case adLast:
        Triangle(canvas, 9, false);
        canvas->FillRect(Rect(11, 2, 13, 15));
        break;
    }
}

} // namespace demo
