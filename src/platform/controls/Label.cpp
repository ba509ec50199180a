/*
 * Draws a caption and, with FAutoSize set, fits the control's size to it. AdjustBounds measures
 * and Paint draws with the same ShownText and TextFlags, so the two must stay in step or the text
 * is cut off. Changes of text, font or wrapping lead back to AdjustBounds, which does nothing
 * during loading; Loaded catches up.
 */
#include "StdCtrls.h"

#include "Canvas_p.h"
#include "Streaming.h"

#include <QFontMetrics>

#include <climits>

namespace platform {

namespace {

// The caption as shown: '&' marks the accelerator and is not drawn, "&&" is one '&'.
QString ShownText(const String& caption)
{
    String shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // The increment steps over the marker, so the character after it is added as it is, even a
        // second '&'. A marker at the very end is dropped: "A && &B&" becomes "A & B".
        if (caption[i] == '&' && ++i == caption.size())
            break;
        shown += caption[i];
    }
    // An empty label keeps the size of a blank, so it can still be found and clicked.
    return shown.empty() ? QStringLiteral(" ") : QString::fromStdString(shown);
}

int TextFlags(bool wordWrap)
{
    return Qt::AlignLeft | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

} // namespace

TLabel::TLabel(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 17);
    AdjustBounds();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustBounds();
}

void TLabel::SetTransparent(bool Value)
{
    FTransparent = Value;
    Invalidate();
}

void TLabel::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize || IsLoading())
        return;
    const QFontMetrics metrics(ToQFont(*Font()));
    // Wrapped text is measured in the present width, other text in practically endless room. Half
    // of INT_MAX leaves space for coordinates to be added without overflow.
    const QRect room(0, 0, FWordWrap ? Width() : INT_MAX / 2, INT_MAX / 2);
    const QRect text = metrics.boundingRect(room, TextFlags(FWordWrap), ShownText(Caption()));
    // A wrapped label keeps its width and only its height follows the text; otherwise measuring
    // would change the width the wrapping was based on.
    SetBounds(Left(), Top(), FWordWrap ? Width() : text.width(), text.height());
}

void TLabel::Paint()
{
    TCanvas* canvas = Canvas();
    // Without this fill the background stays clear, as TGraphicControl::PaintWindow has just wiped
    // the clip to transparent.
    if (!FTransparent) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(ClientRect());
    }
    CanvasPainter painter(*canvas);
    if (!painter.IsActive())
        return;
    painter->setFont(ToQFont(*Font()));
    painter->setPen(ToQColor(Font()->Color()));
    painter->drawText(ToQRect(ClientRect()), TextFlags(FWordWrap), ShownText(Caption()));
}

void TLabel::TextChanged()
{
    AdjustBounds();
    Invalidate();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    // Calls made while properties were being read returned early, so the size is worked out here
    // from the final values.
    AdjustBounds();
}

bool TLabel::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "AutoSize")
        SetAutoSize(Reader.ReadBoolean());
    else if (Name == "Transparent")
        SetTransparent(Reader.ReadBoolean());
    else if (Name == "WordWrap")
        SetWordWrap(Reader.ReadBoolean());
    else
        return TGraphicControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
