/*
 * Draws a panel with up to two bevels, one inside the other, and a centred caption. Paint passes
 * one rectangle through DrawCut twice, and each bevel drawn shrinks it for the next.
 * AdjustClientRect takes off the same widths for the child controls, so a change to one
 * calculation needs the other; the setters realign and repaint through EdgeChanged.
 */
#include "ExtCtrls.h"

#include "Frame3D_p.h"
#include "LayoutIdents_p.h"

namespace platform {

namespace {

void DrawCut(TCanvas* canvas, TRect& rect, TBevelCut cut, int width)
{
    if (cut == bvRaised)
        Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, width);
    else if (cut == bvLowered)
        Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, width);
}

TBevelCut ReadBevelCut(const TReader& reader)
{
    return ReadEnumIdent<TBevelCut>(
        reader, { { "bvNone", bvNone }, { "bvLowered", bvLowered }, { "bvRaised", bvRaised } });
}

} // namespace

TPanel::TPanel(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    FBevelOuter = Value;
    EdgeChanged();
}

void TPanel::SetBevelInner(TBevelCut Value)
{
    FBevelInner = Value;
    EdgeChanged();
}

void TPanel::SetBevelWidth(int Value)
{
    // Zero and negative widths become 1; a bevel is turned off with bvNone instead.
    FBevelWidth = Value < 1 ? 1 : Value;
    EdgeChanged();
}

void TPanel::EdgeChanged()
{
    AlignControls();
    Invalidate();
}

TRect TPanel::AdjustClientRect(TRect rect) const
{
    // Two bevels of width 2 give an edge of 4, leaving 177x33 of a 185x41 rectangle.
    const int edge = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    InflateRect(rect, -edge, -edge);
    return rect;
}

void TPanel::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    DrawCut(canvas, rect, FBevelOuter, FBevelWidth);
    DrawCut(canvas, rect, FBevelInner, FBevelWidth);
    const String caption = Caption();
    if (caption.empty())
        return;
    // Set before the caption is measured, since the centring depends on this font.
    canvas->Font()->Assign(Font());
    // Drawing a bevel leaves the brush solid in an edge colour, which would otherwise fill the box
    // behind the text.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(
        (Width() - canvas->TextWidth(caption)) / 2, (Height() - canvas->TextHeight(caption)) / 2, caption);
}

bool TPanel::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "BevelOuter")
        SetBevelOuter(ReadBevelCut(Reader));
    else if (Name == "BevelInner")
        SetBevelInner(ReadBevelCut(Reader));
    else if (Name == "BevelWidth")
        SetBevelWidth(Reader.ReadInteger());
    else
        return TCustomControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
