/*
 * Draws a one-line text bar that sits along the bottom of its parent. The setters store their
 * value and invalidate the bar, and Paint later draws the frame and the text from those fields,
 * but only in simple mode. ReadProperty passes stored values through the same setters.
 */
#include "ComCtrls.h"

#include "Frame3D_p.h"
#include "Streaming.h"

namespace platform {

TStatusBar::TStatusBar(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetColor(clBtnFace);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool Value)
{
    FSimplePanel = Value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const String& Value)
{
    FSimpleText = Value;
    Invalidate();
}

void TStatusBar::Paint()
{
    if (!FSimplePanel)
        return;
    TCanvas* canvas = Canvas();
    // The panel stands two pixels below the bar's top edge.
    TRect panel = Rect(0, 2, Width(), Height());
    Frame3D(canvas, panel, clBtnShadow, clBtnHighlight, 1);
    canvas->Font()->Assign(Font());
    // A clear brush keeps TextOut from filling the background behind the letters.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(
        panel.Left + 2, panel.Top + (panel.Height() - canvas->TextHeight(FSimpleText)) / 2, FSimpleText);
}

bool TStatusBar::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "SimplePanel")
        SetSimplePanel(Reader.ReadBoolean());
    else if (Name == "SimpleText")
        SetSimpleText(Reader.ReadString());
    else
        return TCustomControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
