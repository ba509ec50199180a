/*
 * Draws a rectangle or a centred square with the control's own pen and brush, which are handed to
 * the canvas at each paint; setting the shape, from code or from a stream, asks for a repaint.
 */
#include "ExtCtrls.h"

#include "LayoutIdents_p.h"

#include <algorithm>

namespace platform {

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner)
    , FPen(std::make_unique<TPen>())
    , FBrush(std::make_unique<TBrush>())
{
    SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType Value)
{
    FShape = Value;
    Invalidate();
}

void TShape::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Pen()->Assign(FPen.get());
    canvas->Brush()->Assign(FBrush.get());
    // The outline stays inside the control whatever the pen's width.
    const int inset = FPen->Width() / 2;
    // A 65 by 65 control with a pen 3 wide gets inset 1 and size 63, so the rectangle runs from 1
    // to 64.
    int width = Width() - FPen->Width() + 1, height = Height() - FPen->Width() + 1;
    int left = inset, top = inset;
    if (FShape == stSquare) {
        // With a pen 1 wide, 100 by 60 gives side 60 and left 20: the square spans 20 to 80.
        const int side = std::min(width, height);
        left += (width - side) / 2;
        top += (height - side) / 2;
        width = height = side;
    }
    canvas->Rectangle(left, top, left + width, top + height);
}

bool TShape::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Shape")
        SetShape(
            ReadEnumIdent<TShapeType>(Reader, { { "stRectangle", stRectangle }, { "stSquare", stSquare } }));
    else
        return TGraphicControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
