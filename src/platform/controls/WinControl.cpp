// TWinControl: children, messages, keys and the wheel, and the alignment and anchors of children.
#include "Controls.h"

#include "KeptWidgets_p.h"
#include "ShellApi.h"
#include "ShellDrops_p.h"
#include "Streaming.h"

#include <QWidget>

#include <cstdlib>
#include <vector>

namespace platform {

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

TWinControl::~TWinControl()
{
    // Marks the control as going before any child does, so that RemoveControl, AnchorChildren and
    // AlignControls skip layout work while the children leave.
    Destroying();
    RunWithoutThrowing([this] {
        if (IsDragAcceptFiles(this))
            DragAcceptFiles(this, false);
        // The loop counts on a child's destructor taking it out of FControls; it deletes nothing
        // from the list itself.
        while (FControls.Count() > 0)
            delete FControls.Last();
    });
}

void TWinControl::InsertControl(TControl* control)
{
    // The child's widget needs this control's to live in.
    if (!Widget() && FMakeWidget)
        AttachWidget(FMakeWidget());
    FControls.Add(control);
    control->FParent = this;
    // From now on the child's widget comes and goes with its place.
    control->FWidgetDue = false;
    // Stored positions include FChildOffset while the child is here, and RemoveControl takes it
    // off again. With an offset of 5, a child at 10 holds 15 until it leaves.
    control->FLeft += FChildOffset.X;
    control->FTop += FChildOffset.Y;
    // Needs FParent set above, since ChildWidgetDocked finds the client widget through it.
    DockChildWidget(control, WantsChildWidget(control));
    control->ParentFontChanged();
    control->ParentColorChanged();
    ChildBoundsChanged(control);
    if (control->Align() != alNone)
        AlignControls();
}

void TWinControl::RemoveControl(TControl* control)
{
    // Children are mostly freed in order, the first or the last first.
    if (const int index = FControls.IndexOfNearEnds(control); index >= 0)
        FControls.Delete(index);
    // A widget kept out of the client widget is hidden and on its own already.
    QWidget* widget = ChildWidgetDocked(control) ? control->Widget() : nullptr;
    // Cleared only after the docked test above, which would be false without a parent.
    control->FParent = nullptr;
    control->FLeft -= FChildOffset.X;
    control->FTop -= FChildOffset.Y;
    if (widget) {
        widget->hide();
        // A control being freed deletes its widget next; taking it out of the window first
        // would cost a walk over every widget of the window.
        if (!control->IsDestroying())
            widget->setParent(nullptr);
    }
    // A control that is itself going does not lay out its remaining children again for each one
    // that leaves.
    if (!IsDestroying()) {
        ChildBoundsChanged(control);
        if (control->Align() != alNone)
            AlignControls();
    }
}

// Brings the child's widget into the client widget, making it if need be, or takes it out.
// Repeating a call for a child already docked changes nothing.
void TWinControl::DockChildWidget(TControl* child, bool docked)
{
    if (!docked) {
        // A widget that can be given up is released; one that cannot stays with its control but
        // loses its parent widget.
        if (child->CanReleaseWidget())
            child->ReleaseWidget();
        else if (ChildWidgetDocked(child))
            child->Widget()->setParent(nullptr);
        return;
    }
    if (ChildWidgetDocked(child) || !ClientWidget())
        return;
    if (!child->Widget() && child->FMakeWidget) {
        // A kept widget is tried first, and FMakeWidget runs only when there is none to take.
        QWidget* kept = kept_widgets::Take(child->FMakeWidget, ClientWidget());
        child->AttachWidget(kept ? kept : child->FMakeWidget());
    }
    if (QWidget* widget = child->Widget()) {
        if (widget->parentWidget() != ClientWidget())
            widget->setParent(ClientWidget());
        child->ApplyGeometry();
        // Comes after setParent, because Qt hides a widget when its parent changes.
        widget->setVisible(child->Visible());
    }
}

void TWinControl::ApplyWidgetState()
{
    TControl::ApplyWidgetState();
    // SetTabStop may have run before there was a widget; FClickFocus carries its choice to this
    // point.
    if (FClickFocus)
        ApplyTabStop(Widget(), false);
    if (IsDragAcceptFiles(this))
        Widget()->setAcceptDrops(true);
}

namespace {

// The focus policy a widget had before it stopped being a tab stop, kept on the widget itself.
constexpr const char* kTabStopPolicy = "platformTabStopPolicy";

} // namespace

// Switches a widget between its own focus policy and click focus. A widget with Qt::StrongFocus
// (11) has 11 stored and gets Qt::ClickFocus (2); turning the tab stop on again reads the 11 back.
void TWinControl::ApplyTabStop(QWidget* widget, bool tabStop)
{
    const QVariant kept = widget->property(kTabStopPolicy);
    if (tabStop) {
        if (kept.isValid())
            widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(kept.toInt()));
        // An invalid QVariant removes the dynamic property, so the next switch off stores the
        // policy in force at that time.
        widget->setProperty(kTabStopPolicy, QVariant());
        return;
    }
    // Stored only the first time: a second switch off would otherwise save Qt::ClickFocus over the
    // widget's own policy.
    if (!kept.isValid())
        widget->setProperty(kTabStopPolicy, static_cast<int>(widget->focusPolicy()));
    widget->setFocusPolicy(Qt::ClickFocus);
}

void TWinControl::WidgetReleased()
{
    // The client widget lay inside the widget.
    FClientWidget = nullptr;
    TControl::WidgetReleased();
}

bool TWinControl::ChildWidgetDocked(const TControl* child)
{
    return child->FParent && child->Widget()
        && child->Widget()->parentWidget() == child->FParent->ClientWidget();
}

HWND TWinControl::Handle()
{
    // The handle is the control itself, so asking for it creates nothing; the flag only records
    // that it was asked for.
    FHandleAllocated = true;
    return this;
}

std::intptr_t TWinControl::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam)
{
    // Result starts at 0, which is what the caller gets for a message WndProc does not handle.
    TMessage message { Msg, WParam, LParam, 0 };
    WndProc(message);
    return message.Result;
}

void TWinControl::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SIZE:
        WMSize(Message);
        break;
    case WM_DROPFILES:
        WMDropFiles(Message);
        break;
    default:
        break;
    }
}

void TWinControl::WMSize(TMessage&)
{
    AlignControls();
}

void TWinControl::WMDropFiles(TMessage&) { }

void TWinControl::KeyDown(Word&, TShiftState) { }

// Turns wheel movement into whole steps and carries the rest to the next call. If WHEEL_DELTA is
// 120, a delta of 80 does nothing yet; a second 80 makes 160, gives one step up and leaves 40. A
// large delta gives several steps in one call.
bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    bool handled = false;
    FWheelAccumulator += WheelDelta;
    while (std::abs(FWheelAccumulator) >= WHEEL_DELTA) {
        const bool down = FWheelAccumulator < 0;
        FWheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
        // The step method stands before handled in the condition, so it runs for every step even
        // when an earlier one was handled.
        handled = (down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos)) || handled;
    }
    return handled;
}

bool TWinControl::DoMouseWheelDown(TShiftState, TPoint)
{
    return false;
}

bool TWinControl::DoMouseWheelUp(TShiftState, TPoint)
{
    return false;
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Taken before the base call changes the bounds, as AnchorChildren needs the old client size
    // to work out the difference.
    const TRect oldClient = ClientRect();
    const int oldWidth = Width(), oldHeight = Height();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Compares the size the control really has now, not the one asked for; a mere move neither
    // anchors nor aligns the children.
    if (Width() == oldWidth && Height() == oldHeight)
        return;
    AnchorChildren(oldClient.Width(), oldClient.Height());
    // Height goes in the upper bits and width in the low 16: 800 by 600 gives 600 * 65536 + 800 =
    // 39322400. Anchored children are already in place when WMSize aligns the others.
    Perform(WM_SIZE, 0, (std::intptr_t(ClientHeight()) << 16) | (ClientWidth() & 0xFFFF));
}

// Carries a change of client size over to the children without alignment. When the width grows
// from 200 to 230, dx is 30: a child anchored right moves by 30, one anchored left and right
// widens by 30, and one without akRight stays as it was. Heights work the same way.
void TWinControl::AnchorChildren(int oldClientWidth, int oldClientHeight)
{
    if (IsLoading() || IsDestroying())
        return;
    const int dx = ClientWidth() - oldClientWidth;
    const int dy = ClientHeight() - oldClientHeight;
    if (dx == 0 && dy == 0)
        return;
    for (int i = 0; i < FControls.Count(); ++i) {
        TControl* c = FControls[i];
        // AlignControls sets the bounds of aligned children, so anchors do not apply to them.
        if (c->Align() != alNone)
            continue;
        int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
        const TAnchors a = c->Anchors();
        if (a & akRight)
            (a & akLeft) ? void(width += dx) : void(left += dx);
        if (a & akBottom)
            (a & akTop) ? void(height += dy) : void(top += dy);
        c->SetBounds(left, top, width, height);
    }
}

// Places the visible aligned children by cutting strips off one shrinking rectangle. If that
// starts as 300 by 200, an alTop child 30 high leaves 300 by 170, an alLeft child 50 wide then
// gets 50 by 170, and an alClient child the remaining 250 by 170.
void TWinControl::AlignControls()
{
    // A call that arrives while children are being placed is dropped, not queued.
    if (FAligning || IsLoading() || IsDestroying())
        return;
    FAligning = true;
    // Clears the flag on leaving by any path; if an exception left it set, no later call would
    // align anything.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { FAligning };

    TRect rect = AdjustClientRect(ClientRect());
    // The order decides the corners: top and bottom strips span the full width, and left and right
    // ones fit between them.
    const TAlign order[] = { alTop, alBottom, alLeft, alRight, alClient };
    for (const TAlign align : order) {
        std::vector<TControl*> list;
        for (int i = 0; i < FControls.Count(); ++i)
            if (FControls[i]->Align() == align && FControls[i]->Visible())
                list.push_back(FControls[i]);
        // Controls of one edge keep their order from that edge inwards.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop:
                return a->Top() < b->Top();
            case alBottom:
                // The lowest bottom edge comes first, so that child keeps the place nearest the
                // edge.
                return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft:
                return a->Left() < b->Left();
            case alRight:
                return a->Left() + a->Width() > b->Left() + b->Width();
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (align) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
                // Height is read again after SetBounds, so the strip removed is as high as the
                // child really became.
                rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
                rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
                rect.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
                rect.Right -= c->Width();
                break;
            default:
                // The rectangle is not reduced here, so several alClient children share the same
                // area.
                c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

void TWinControl::Loaded()
{
    // Comes first because AlignControls returns at once while csLoading is set, and
    // TComponent::Loaded is what clears it.
    TControl::Loaded();
    AlignControls();
    ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    std::vector<TWinControl*> stops;
    for (int i = 0; i < FControls.Count(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(FControls[i]); w && w->Widget())
            stops.push_back(w);
    // Children with equal TabOrder keep their order in FControls.
    std::stable_sort(stops.begin(), stops.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    // Links neighbours in pairs: orders 2, 0, 1 become 0 to 1, then 1 to 2. Fewer than two
    // children leave nothing to link.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    // Not a tab stop: still focused by a click. A tab stop again takes the focus as its widget
    // did before.
    FClickFocus = !Value;
    if (Widget())
        ApplyTabStop(Widget(), Value);
}

void TWinControl::SetFocus()
{
    // Without a widget the request is dropped; it is not remembered for later.
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

TPoint TWinControl::ClientToScreen(TPoint Point) const
{
    // Children's widgets stand in the client widget at their content place less its origin.
    const TPoint origin = ChildWidgetOrigin();
    const QWidget* client = ClientWidget();
    // With no client widget there is nothing to map against, so the point comes back unchanged.
    if (!client)
        return Point;
    const QPoint screen = client->mapToGlobal(
        QPoint(Point.X + FChildOffset.X - origin.X, Point.Y + FChildOffset.Y - origin.Y));
    return { screen.x(), screen.y() };
}

bool TWinControl::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "TabOrder")
        SetTabOrder(Reader.ReadInteger());
    else if (Name == "TabStop")
        SetTabStop(Reader.ReadBoolean());
    else if (Name == "DoubleBuffered")
        SetDoubleBuffered(Reader.ReadBoolean());
    else
        return TControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
