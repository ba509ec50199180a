#include "Forms.h"

#include "ControlEvents_p.h"
#include "Streaming.h"
#include "WinApi.h"

#include <QFrame>
#include <QScrollBar>

#include <algorithm>

namespace platform {

namespace {
constexpr int kBorder = 2;
} // namespace

struct TScrollBox::Private {
    QFrame* frame = nullptr;
    QWidget* viewport = nullptr;
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;
};

// --- TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollBox* Control, TScrollBarKind Kind) : FControl(Control), FKind(Kind) {}

int TControlScrollBar::MaxPosition() const
{
    const TRect client = FControl->ClientRect();
    const int page = FKind == sbHorizontal ? client.Width() : client.Height();
    return std::max(0, FRange - page);
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    if (!FVisible)
        return false;
    // Compare with the client extent the bar itself does not take away.
    const int outer = FKind == sbHorizontal ? FControl->Width() : FControl->Height();
    const int border = FControl->BorderStyle() == bsSingle ? 2 * kBorder : 0;
    return FRange > outer - border;
}

void TControlScrollBar::SetPosition(int Value)
{
    const int clamped = std::clamp(Value, 0, MaxPosition());
    if (clamped == FPosition)
        return;
    const int delta = clamped - FPosition;
    FPosition = clamped;
    if (FKind == sbHorizontal)
        FControl->ScrollBy(-delta, 0);
    else
        FControl->ScrollBy(0, -delta);
}

void TControlScrollBar::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    FControl->UpdateScrollBars();
}

bool TControlScrollBar::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Visible")
        SetVisible(Reader.ReadBoolean());
    else if (Name == "Position")
        SetPosition(Reader.ReadInteger());
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

// --- TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner), FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)), FD(std::make_unique<Private>())
{
    FD->frame = new QFrame();
    FD->frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    FD->frame->setLineWidth(kBorder);
    FD->viewport = new QWidget(FD->frame);
    FD->viewport->setAutoFillBackground(true);
    FD->horizontal = new QScrollBar(Qt::Horizontal, FD->frame);
    FD->vertical = new QScrollBar(Qt::Vertical, FD->frame);
    FD->horizontal->hide();
    FD->vertical->hide();
    QObject::connect(FD->horizontal, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FHorzScrollBar->SetPosition(value); });
    });
    QObject::connect(FD->vertical, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FVertScrollBar->SetPosition(value); });
    });
    SetClientWidget(FD->viewport);
    AttachWidget(FD->frame);
    SetColor(clBtnFace);
    SetParentColor(true);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox()
{
    Destroying();
    // Children go while the viewport they live in still exists.
    while (ControlCount() > 0)
        delete Controls(ControlCount() - 1);
}

void TScrollBox::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    FD->frame->setFrameStyle(Value == bsSingle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    LayOutFrame();
}

TRect TScrollBox::ClientRect() const
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const int bar = GetSystemMetrics(SM_CYHSCROLL);
    int width = Width() - 2 * border, height = Height() - 2 * border;
    if (FHorzScrollBar->IsScrollBarVisible())
        height -= bar;
    if (FVertScrollBar->IsScrollBarVisible())
        width -= GetSystemMetrics(SM_CXVSCROLL);
    return Rect(0, 0, std::max(width, 0), std::max(height, 0));
}

void TScrollBox::LayOutFrame()
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const TRect client = ClientRect();
    FD->viewport->setGeometry(border, border, client.Width(), client.Height());
    const bool horizontal = FHorzScrollBar->IsScrollBarVisible();
    const bool vertical = FVertScrollBar->IsScrollBarVisible();
    FD->horizontal->setGeometry(border, border + client.Height(), client.Width(), GetSystemMetrics(SM_CYHSCROLL));
    FD->vertical->setGeometry(border + client.Width(), border, GetSystemMetrics(SM_CXVSCROLL), client.Height());
    FD->horizontal->setVisible(horizontal);
    FD->vertical->setVisible(vertical);
}

void TScrollBox::UpdateScrollBars()
{
    if (FScrolling || IsDestroying())
        return;
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        right = std::max(right, FHorzScrollBar->FPosition + c->Left() + c->Width());
        bottom = std::max(bottom, FVertScrollBar->FPosition + c->Top() + c->Height());
    }
    FHorzScrollBar->FRange = right;
    FVertScrollBar->FRange = bottom;
    LayOutFrame();
    // A shrunken range pulls the position back inside it.
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition);
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition);
    const TRect client = ClientRect();
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setRange(0, FHorzScrollBar->MaxPosition());
    FD->horizontal->setPageStep(std::max(1, client.Width()));
    FD->horizontal->setSingleStep(FHorzScrollBar->Increment());
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setRange(0, FVertScrollBar->MaxPosition());
    FD->vertical->setPageStep(std::max(1, client.Height()));
    FD->vertical->setValue(FVertScrollBar->FPosition);
}

void TScrollBox::ScrollBy(int dx, int dy)
{
    FScrolling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FScrolling};
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setValue(FVertScrollBar->FPosition);
}

void TScrollBox::ChildBoundsChanged(TControl*) { UpdateScrollBars(); }

void TScrollBox::WMSize(TMessage& Message)
{
    TWinControl::WMSize(Message);
    UpdateScrollBars();
}

TPersistent* TScrollBox::PropertyObject(const String& Name)
{
    if (Name == "HorzScrollBar")
        return FHorzScrollBar.get();
    if (Name == "VertScrollBar")
        return FVertScrollBar.get();
    return TWinControl::PropertyObject(Name);
}

bool TScrollBox::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "BorderStyle")
        SetBorderStyle(Reader.ReadIdent() == "bsNone" ? bsNone : bsSingle);
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
