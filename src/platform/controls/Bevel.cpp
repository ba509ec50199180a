/*
 * Draws a bevel as one-pixel lines in the system highlight and shadow colours. The setters only
 * store a value and invalidate the control; the drawing is done when Paint next runs, taking the
 * order of the two colours from the style and the place of the lines from the shape. Stored
 * layouts come in through ReadProperty, which uses the same setters.
 */
#include "ExtCtrls.h"

#include "Frame3D_p.h"
#include "LayoutIdents_p.h"

namespace platform {

TBevel::TBevel(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value)
{
    FShape = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value)
{
    FStyle = Value;
    Invalidate();
}

void TBevel::Paint()
{
    // A lowered edge is dark first and light behind it; a raised one the other way round.
    const TColor first = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    TCanvas* canvas = Canvas();
    const int w = Width(), h = Height();
    const auto line = [canvas](TColor color, const TRect& r) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(color);
        canvas->FillRect(r);
    };
    TRect rect = ClientRect();
    switch (FShape) {
    case bsBox:
        Frame3D(canvas, rect, first, second, 1);
        break;
    case bsFrame: {
        // Etched: a dark ring with a light ring one pixel down and right.
        TRect light = Rect(1, 1, w, h);
        Frame3D(canvas, light, second, second, 1);
        // Drawn after the light ring, so the dark one wins where the two cross: at 50 by 50 the
        // light ring lies in 1 to 49, the dark one in 0 to 48.
        TRect dark = Rect(0, 0, w - 1, h - 1);
        Frame3D(canvas, dark, first, first, 1);
        break;
    }
    case bsTopLine:
        line(first, Rect(0, 0, w, 1));
        line(second, Rect(0, 1, w, 2));
        break;
    case bsBottomLine:
        // Right and bottom are exclusive: with a height of 50 the two lines fill rows 48 and 49,
        // the last of the control.
        line(first, Rect(0, h - 2, w, h - 1));
        line(second, Rect(0, h - 1, w, h));
        break;
    case bsLeftLine:
        line(first, Rect(0, 0, 1, h));
        line(second, Rect(1, 0, 2, h));
        break;
    case bsRightLine:
        line(first, Rect(w - 2, 0, w - 1, h));
        line(second, Rect(w - 1, 0, w, h));
        break;
    // Draws nothing; the control only takes up room.
    case bsSpacer:
        break;
    }
}

bool TBevel::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Shape")
        SetShape(ReadEnumIdent<TBevelShape>(Reader,
            { { "bsBox", bsBox }, { "bsFrame", bsFrame }, { "bsTopLine", bsTopLine },
                { "bsBottomLine", bsBottomLine }, { "bsLeftLine", bsLeftLine },
                { "bsRightLine", bsRightLine }, { "bsSpacer", bsSpacer } }));
    else if (Name == "Style")
        SetStyle(
            ReadEnumIdent<TBevelStyle>(Reader, { { "bsLowered", bsLowered }, { "bsRaised", bsRaised } }));
    else
        return TGraphicControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
