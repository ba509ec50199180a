#pragma once
// The classic 3D edge of panels, bevels and status bars.

#include "Graphics.h"

namespace platform {

// Draws width rings of one pixel inside rect: the top and left sides in topLeft, the right and
// bottom sides (with the two corners they share with the others) in bottomRight. Leaves rect as
// the area inside the rings.
inline void Frame3D(TCanvas* canvas, TRect& rect, TColor topLeft, TColor bottomRight, int width)
{
    TBrush* brush = canvas->Brush();
    brush->SetStyle(bsSolid);
    for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
        const TRect& r = rect;
        brush->SetColor(topLeft);
        canvas->FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
        canvas->FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
        brush->SetColor(bottomRight);
        canvas->FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
        canvas->FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        InflateRect(rect, -1, -1);
    }
}

} // namespace platform
