/*
 * Keeps a tree of controls on top of Qt widgets, covering their bounds, alignment, inherited font
 * and colour, painting and input. A control holds its own state, and its widget mirrors that state
 * while there is one, so values may be set before the widget exists and AttachWidget applies them
 * when it comes. A size change runs from SetBounds to the widget and the parent's AlignControls,
 * and in a windowed control on to its anchored children and WM_SIZE. Widget events come in through
 * ControlEvents, which finds the control by a property on the widget. A paint event makes the
 * control draw into a backing image, which is then copied to the widget.
 */
#include "Controls.h"

#include "BackingImage_p.h"
#include "Canvas_p.h"
#include "ControlEvents_p.h"
#include "Forms.h"
#include "ShellApi.h"
#include "ShellDrops_p.h"
#include "Streaming.h"

#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kControlProperty = "platformControl";

// An identifier outside the table raises EReadError, so a misspelt alignment stops the reading
// instead of passing as alNone.
TAlign ReadAlign(const String& ident)
{
    static const std::pair<const char*, TAlign> kNames[] = { { "alNone", alNone }, { "alTop", alTop },
        { "alBottom", alBottom }, { "alLeft", alLeft }, { "alRight", alRight }, { "alClient", alClient } };
    for (const auto& [name, value] : kNames)
        if (ident == name)
            return value;
    throw EReadError("Invalid property value: " + ident);
}

TAnchors ReadAnchors(const std::vector<String>& elements)
{
    // An empty set gives 0, which AnchorChildren treats like akLeft with akTop: the child keeps
    // its place and size.
    TAnchors anchors = 0;
    for (const auto& e : elements) {
        if (e == "akLeft")
            anchors |= akLeft;
        else if (e == "akTop")
            anchors |= akTop;
        else if (e == "akRight")
            anchors |= akRight;
        else if (e == "akBottom")
            anchors |= akBottom;
        else
            throw EReadError("Invalid property value: " + e);
    }
    return anchors;
}

TCursor ReadCursor(const String& ident)
{
    if (ident == "crDefault")
        return crDefault;
    if (ident == "crHandPoint")
        return crHandPoint;
    if (ident == "crArrow")
        return crArrow;
    if (ident == "crDrag")
        return crDrag;
    if (ident == "crIBeam")
        return crIBeam;
    throw EReadError("Invalid property value: " + ident);
}

Qt::CursorShape ToQtCursor(TCursor cursor)
{
    switch (cursor) {
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
        return Qt::ForbiddenCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    // crDefault and crArrow both end here, as does a cursor with no case above.
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// --- TSizeConstraints

void TSizeConstraints::Changed()
{
    // The owning control hangs a callback here that runs SetBounds with its present size, so a new
    // limit takes hold at once: MinWidth 100 on a control 80 wide makes it 100 wide.
    if (OnChange)
        OnChange();
}

void TSizeConstraints::SetMinHeight(int Value)
{
    // The value is stored before Changed, because the callback reads the limits back through
    // Apply.
    FMinHeight = Value, Changed();
}
void TSizeConstraints::SetMinWidth(int Value)
{
    FMinWidth = Value, Changed();
}
void TSizeConstraints::SetMaxHeight(int Value)
{
    FMaxHeight = Value, Changed();
}
void TSizeConstraints::SetMaxWidth(int Value)
{
    FMaxWidth = Value, Changed();
}

// A limit of 0 or less means no limit. The minimum is tested after the maximum and so wins when
// the two conflict: with a maximum of 50 and a minimum of 80, a width of 60 first becomes 50 and
// then 80.
void TSizeConstraints::Apply(int& width, int& height) const
{
    if (FMaxWidth > 0 && width > FMaxWidth)
        width = FMaxWidth;
    if (FMinWidth > 0 && width < FMinWidth)
        width = FMinWidth;
    if (FMaxHeight > 0 && height > FMaxHeight)
        height = FMaxHeight;
    if (FMinHeight > 0 && height < FMinHeight)
        height = FMinHeight;
}

bool TSizeConstraints::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "MinHeight")
        SetMinHeight(Reader.ReadInteger());
    else if (Name == "MinWidth")
        SetMinWidth(Reader.ReadInteger());
    else if (Name == "MaxHeight")
        SetMaxHeight(Reader.ReadInteger());
    else if (Name == "MaxWidth")
        SetMaxWidth(Reader.ReadInteger());
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

// --- TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
{
    // SetBounds adds the parent's child offset itself, so it is given Left() and Top(); FLeft and
    // FTop already contain the offset and would gain it twice.
    FConstraints.OnChange = [this] { SetBounds(Left(), Top(), FWidth, FHeight); };
    FFont.OnChange = [this] {
        // A font changed by hand cuts the control loose from its parent's font. A copy made by
        // ParentFontChanged raises the flag first and so keeps the link.
        if (!FCopyingParentFont)
            FParentFont = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    // Comes first, because RemoveControl and ReleaseWidget choose their path by IsDestroying.
    Destroying();
    // Both callbacks capture this, so they are emptied before the control is taken apart.
    FFont.OnChange = nullptr;
    FConstraints.OnChange = nullptr;
    // Leaving the parent may realign the siblings and so run their code. An exception from there
    // must not leave a destructor, as that would end the program.
    RunWithoutThrowing([this] {
        if (FParent)
            FParent->RemoveControl(this);
    });
    // Comes after the parent has let go, since RemoveControl still looks at the widget and hides
    // it.
    ReleaseWidget();
}

// Binds a widget to the control. The property lets the event filter and FromWidget find the
// control; the calls at the end bring the widget up to the state the control gathered while it had
// none.
void TControl::AttachWidget(QWidget* widget)
{
    FWidget = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget->installEventFilter(ControlEvents::Instance());
    widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    FontChanged();
    ColorChanged();
    ApplyWidgetState();
    ApplyGeometry();
}

void TControl::AttachWidget(TWidgetMaker Make)
{
    // With the maker kept, the widget can be given up and built again later. A control attached
    // with a ready widget may have no maker, and CanReleaseWidget then refuses to give that widget
    // up.
    FMakeWidget = Make;
    AttachWidget(Make());
}

void TControl::ApplyWidgetState()
{
    // A fresh widget is enabled and has no tooltip, so just the departures from that are applied
    // here.
    if (!FEnabled)
        FWidget->setEnabled(false);
    if (FShowHint && !FHint.empty())
        FWidget->setToolTip(QString::fromStdString(FHint));
    if (FCursorSet)
        FWidget->setCursor(ToQtCursor(FCursor));
}

void TControl::ReleaseWidget()
{
    if (!FWidget)
        return;
    // Cleared before the widget goes, so that code reached during the deletion sees a control
    // without a widget.
    QWidget* widget = std::exchange(FWidget, nullptr);
    widget->removeEventFilter(ControlEvents::Instance());
    if (IsDestroying()) {
        // Its own events no longer reach the control; widgets inside it could still find the
        // control through it while they go.
        if (!widget->children().isEmpty())
            widget->setProperty(kControlProperty, QVariant());
        delete widget;
        // WidgetReleased is skipped here: the destructor calls this when the derived parts that
        // would answer it are already gone.
        return;
    }
    // The widget may live on for a while below. Without the property, FromWidget and the event
    // filter no longer take it for this control's.
    widget->setProperty(kControlProperty, QVariant());
    // Given up while it hands one of its events to the control (a click that scrolls it out of
    // sight): Qt still delivers that event to it, so it goes once the event is over.
    if (ControlEvents::IsHandling(widget)) {
        widget->hide();
        widget->deleteLater();
    } else {
        delete widget;
    }
    WidgetReleased();
}

// Without a maker the widget could not come back, and deleting one that has children would delete
// those child objects with it.
bool TControl::CanReleaseWidget() const
{
    return FMakeWidget && FWidget && FWidget->children().isEmpty();
}

// Walks up from the widget to the nearest one that carries a control, so a plain inner widget
// leads to the control around it. The window itself is still looked at, but nothing beyond it;
// null means that none was found.
TControl* TControl::FromWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kControlProperty);
        if (value.isValid())
            return static_cast<TControl*>(value.value<void*>());
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void TControl::SetParent(TWinControl* AParent)
{
    if (FParent == AParent)
        return;
    // RemoveControl clears FParent and takes the old parent's child offset out of the position,
    // and InsertControl sets the new parent and adds its offset. In this order the control keeps
    // its Left and Top across the move and is not in two lists at once.
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The limits come first, because the edge correction below has to work with the final size.
    FConstraints.Apply(AWidth, AHeight);
    // A control at the bottom or right edge grows away from that edge, keeping its place in line.
    if (FParent && !FParent->FAligning) {
        // A bottom control at top 80 with height 20 that is asked for height 30 moves to 80 + 20 -
        // 30 = 70, so its bottom edge stays at 100. AlignControls sorts by that edge; at 110 the
        // control would jump ahead of its siblings.
        if (FAlign == alBottom && ATop == Top() && AHeight != FHeight)
            ATop = Top() + FHeight - AHeight;
        if (FAlign == alRight && ALeft == Left() && AWidth != FWidth)
            ALeft = Left() + FWidth - AWidth;
    }
    // Callers leave the parent's child offset out, while the fields include it: with an offset of
    // 5, a left of 10 is stored as 15. The comparison below therefore has to come after this.
    if (FParent) {
        ALeft += FParent->FChildOffset.X;
        ATop += FParent->FChildOffset.Y;
    }
    const bool moved = ALeft != FLeft || ATop != FTop;
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    // Unchanged bounds end here, with no Resize and no new alignment, which lets repeated
    // alignment passes settle.
    if (!moved && !resized)
        return;
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    ApplyGeometry();
    if (resized)
        Resize();
    if (FParent) {
        FParent->ChildBoundsChanged(this);
        // An aligned child that changes by itself starts a pass that fits it and its siblings
        // together again. While the parent is aligning, the change comes from such a pass and
        // needs no other.
        if (FAlign != alNone && !FParent->FAligning)
            FParent->AlignControls();
    }
}

void TControl::ApplyGeometry()
{
    if (!FWidget)
        return;
    if (!FParent) {
        // Only a form is a window of its own; other controls wait for a parent.
        if (dynamic_cast<const TForm*>(this))
            FWidget->resize(std::max(FWidth, 0), std::max(FHeight, 0));
        return;
    }
    // A widget kept out of its parent's is placed when it comes in.
    if (!TWinControl::ChildWidgetDocked(this))
        return;
    // The widget's place is the stored position less the parent's origin: FLeft 130 with an origin
    // of 100 puts it at 30. A negative size becomes 0 for the widget, while the fields keep it.
    const TPoint origin = FParent->ChildWidgetOrigin();
    FWidget->setGeometry(FLeft - origin.X, FTop - origin.Y, std::max(FWidth, 0), std::max(FHeight, 0));
}

TRect TControl::ClientRect() const
{
    return Rect(0, 0, FWidth, FHeight);
}

// Adds whatever the control has around its client area: at width 200 with a client width of 190,
// asking for 300 sets the width to 310.
void TControl::SetClientWidth(int Value)
{
    SetWidth(Value + FWidth - ClientWidth());
}

void TControl::SetClientHeight(int Value)
{
    SetHeight(Value + FHeight - ClientHeight());
}

void TControl::SetAlign(TAlign Value)
{
    if (FAlign == Value)
        return;
    FAlign = Value;
    // Runs for alNone too: the control then keeps its present bounds, and the siblings take over
    // the space it held.
    if (FParent)
        FParent->AlignControls();
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    // To Qt a widget outside its parent's is a window, and showing it would open it by itself on
    // the screen. DockChildWidget applies the visibility when the widget comes in.
    if (FWidget && !FWidget->isWindow())
        FWidget->setVisible(Value && FParent);
    if (FParent) {
        FParent->ChildBoundsChanged(this);
        // AlignControls counts visible children only, so hiding or showing an aligned one frees or
        // claims its strip.
        if (FAlign != alNone)
            FParent->AlignControls();
    }
}

void TControl::SetEnabled(bool Value)
{
    FEnabled = Value;
    if (FWidget)
        FWidget->setEnabled(Value);
}

void TControl::SetColor(TColor Value)
{
    // Cleared before the comparison: giving a control the very colour it got from its parent still
    // pins that colour, and later changes of the parent's pass it by.
    FParentColor = false;
    if (FColor == Value)
        return;
    FColor = Value;
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    // Switching this on copies the parent's colour at once. With no parent yet, the copy waits
    // until InsertControl calls ParentColorChanged.
    FParentColor = Value;
    if (Value)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    // ColorChanged asks the children the same question, so a colour travels down the tree until it
    // meets a control with a colour of its own or one that already has this colour.
    if (FParentColor && FParent && FColor != FParent->Color()) {
        FColor = FParent->Color();
        ColorChanged();
    }
}

void TControl::SetParentFont(bool Value)
{
    FParentFont = Value;
    if (Value)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent)
        return;
    // Raised just around the copy. If it stayed up, a font set by hand later would no longer clear
    // FParentFont.
    FCopyingParentFont = true;
    FFont.Assign(FParent->Font());
    FCopyingParentFont = false;
}

void TControl::FontChanged()
{
    if (FWidget) {
        FWidget->setFont(ToQFont(FFont));
        // The font's colour is the text's; a disabled control keeps the style's grey.
        QPalette palette = FWidget->palette();
        for (const auto group : { QPalette::Active, QPalette::Inactive })
            for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
                palette.setColor(group, role, ToQColor(FFont.Color()));
        FWidget->setPalette(palette);
    }
    // Hands the change to the direct children; those that do not follow their parent's font ignore
    // it.
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < self->ControlCount(); ++i)
            self->Controls(i)->ParentFontChanged();
    Invalidate();
}

void TControl::ColorChanged()
{
    if (FWidget) {
        QPalette palette = FWidget->palette();
        palette.setColor(QPalette::Window, ToQColor(FColor));
        FWidget->setPalette(palette);
    }
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < self->ControlCount(); ++i)
            self->Controls(i)->ParentColorChanged();
    Invalidate();
}

void TControl::SetHint(const String& Value)
{
    FHint = Value;
    if (FWidget)
        FWidget->setToolTip(FShowHint ? QString::fromStdString(Value) : QString());
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    FParentShowHint = false;
    // Setting the same hint again renews the tooltip under the new flag: the text when hints are
    // shown, an empty one when not.
    SetHint(FHint);
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    // From now on the cursor is applied even when it is crDefault, which then shows an arrow. A
    // widget whose cursor was not set shows its parent's.
    FCursorSet = true;
    if (FWidget)
        FWidget->setCursor(ToQtCursor(Value));
}

void TControl::SetText(const String& Value)
{
    if (ControlText() == Value)
        return;
    FText = Value;
    TextChanged();
}

void TControl::TextChanged()
{
    Invalidate();
}

// Without a handler the drag is refused. With one it starts out accepted, so a handler that does
// not want the source has to clear the flag itself.
bool TControl::DragOver(TObject* Source, int X, int Y, TDragState State)
{
    bool accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, Source, X, Y, State, accept);
    }
    return accept;
}

void TControl::DragDrop(TObject* Source, int X, int Y)
{
    if (OnDragDrop)
        OnDragDrop(this, Source, X, Y);
}

// Without a widget there is no screen to ask, so one unit counts as one pixel.
double TControl::PixelRatio() const
{
    return FWidget ? FWidget->devicePixelRatio() : 1.0;
}

void TControl::Invalidate()
{
    if (FWidget)
        FWidget->update();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::Loaded()
{
    TComponent::Loaded();
}

TPersistent* TControl::PropertyObject(const String& Name)
{
    if (Name == "Font")
        return &FFont;
    if (Name == "Constraints")
        return &FConstraints;
    return TComponent::PropertyObject(Name);
}

// Values go through the setters in the order the reader brings them, and that order matters: Color
// clears FParentColor, while a later ParentColor of true takes the parent's colour again. A
// DragMode other than dmAutomatic reads as dmManual.
bool TControl::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Left")
        SetLeft(Reader.ReadInteger());
    else if (Name == "Top")
        SetTop(Reader.ReadInteger());
    else if (Name == "Width")
        SetWidth(Reader.ReadInteger());
    else if (Name == "Height")
        SetHeight(Reader.ReadInteger());
    else if (Name == "Align")
        SetAlign(ReadAlign(Reader.ReadIdent()));
    else if (Name == "Anchors")
        SetAnchors(ReadAnchors(Reader.ReadSet()));
    else if (Name == "Caption" || Name == "Text")
        SetText(Reader.ReadString());
    else if (Name == "Color")
        SetColor(Reader.ReadColor());
    else if (Name == "ParentColor")
        SetParentColor(Reader.ReadBoolean());
    else if (Name == "ParentFont")
        SetParentFont(Reader.ReadBoolean());
    else if (Name == "Hint")
        SetHint(Reader.ReadString());
    else if (Name == "ShowHint")
        SetShowHint(Reader.ReadBoolean());
    else if (Name == "ParentShowHint")
        SetParentShowHint(Reader.ReadBoolean());
    else if (Name == "Visible")
        SetVisible(Reader.ReadBoolean());
    else if (Name == "Enabled")
        SetEnabled(Reader.ReadBoolean());
    else if (Name == "Cursor")
        SetCursor(ReadCursor(Reader.ReadIdent()));
    else if (Name == "DragMode")
        SetDragMode(Reader.ReadIdent() == "dmAutomatic" ? dmAutomatic : dmManual);
    else if (Name == "OnClick")
        OnClick = Reader.ReadEvent<TNotifyEvent>();
    else if (Name == "OnDragOver")
        OnDragOver = Reader.ReadEvent<TDragOverEvent>();
    else if (Name == "OnDragDrop")
        OnDragDrop = Reader.ReadEvent<TDragDropEvent>();
    else
        return TComponent::ReadProperty(Name, Reader);
    return true;
}

// --- TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

TWinControl::~TWinControl()
{
    // Set before the children go, so that RemoveControl does not realign the remaining ones after
    // each deletion.
    Destroying();
    RunWithoutThrowing([this] {
        if (IsDragAcceptFiles(this))
            DragAcceptFiles(this, false);
        // A child's destructor takes the child out of FControls through RemoveControl, and this is
        // what ends the loop. It has to happen here, while the list and this class's part of the
        // object still exist.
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
    // Parent and offset have to be in place before docking, because DockChildWidget positions the
    // widget through ApplyGeometry, which reads both.
    control->FParent = this;
    control->FLeft += FChildOffset.X;
    control->FTop += FChildOffset.Y;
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
    // Cleared only after the test above, since ChildWidgetDocked reads FParent.
    control->FParent = nullptr;
    // Undoes what InsertControl added, which leaves the position free of this parent's offset.
    control->FLeft -= FChildOffset.X;
    control->FTop -= FChildOffset.Y;
    if (widget) {
        widget->hide();
        // A control being freed deletes its widget next; taking it out of the window first
        // would cost a walk over every widget of the window.
        if (!control->IsDestroying())
            widget->setParent(nullptr);
    }
    if (!IsDestroying()) {
        ChildBoundsChanged(control);
        if (control->Align() != alNone)
            AlignControls();
    }
}

// Brings a child's widget into this control's client widget or takes it out. A missing widget is
// built on the way in, and one that can be rebuilt is deleted on the way out, so children that are
// not docked need not keep one.
void TWinControl::DockChildWidget(TControl* child, bool docked)
{
    if (!docked) {
        if (child->CanReleaseWidget())
            child->ReleaseWidget();
        else if (ChildWidgetDocked(child))
            child->Widget()->setParent(nullptr);
        return;
    }
    // Without a client widget there is nowhere to put the child, so it stays undocked.
    if (ChildWidgetDocked(child) || !ClientWidget())
        return;
    if (!child->Widget() && child->FMakeWidget)
        child->AttachWidget(child->FMakeWidget());
    if (QWidget* widget = child->Widget()) {
        // The order counts. ApplyGeometry skips a widget that is not docked yet, and Qt hides a
        // widget when its parent changes, so visibility comes last, once the widget stands in its
        // place.
        widget->setParent(ClientWidget());
        child->ApplyGeometry();
        widget->setVisible(child->Visible());
    }
}

// Runs for each widget attached, so one that was given up and rebuilt gets its focus policy and
// its drop target state back.
void TWinControl::ApplyWidgetState()
{
    TControl::ApplyWidgetState();
    if (FClickFocus)
        Widget()->setFocusPolicy(Qt::ClickFocus);
    if (IsDragAcceptFiles(this))
        Widget()->setAcceptDrops(true);
}

// Asks Qt for the widget's actual parent, so there is no separate flag to keep in step. A child
// without a widget counts as not docked.
bool TWinControl::ChildWidgetDocked(const TControl* child)
{
    return child->FParent && child->Widget()
        && child->Widget()->parentWidget() == child->FParent->ClientWidget();
}

// The handle is the control itself and not a window system handle. It therefore exists without a
// widget, and ends with the control.
HWND TWinControl::Handle()
{
    FHandleAllocated = true;
    return this;
}

// Goes straight to WndProc without a queue, so the message has been dealt with on return. The
// result stays 0 unless a handler sets it.
std::intptr_t TWinControl::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam)
{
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

// Gathers small turns until they make a full step and keeps the rest for the next call. With
// WHEEL_DELTA at its usual 120, three turns of 50 add up to 150: one step up, with 30 left over. A
// single turn of -240 gives two steps down.
bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    bool handled = false;
    FWheelAccumulator += WheelDelta;
    while (std::abs(FWheelAccumulator) >= WHEEL_DELTA) {
        const bool down = FWheelAccumulator < 0;
        FWheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
        // The call stands before the || so that a step is carried out even when an earlier one was
        // already handled.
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
    // Taken before the change, because AnchorChildren moves the children by the difference between
    // the old and the new client size.
    const TRect oldClient = ClientRect();
    const int oldWidth = Width(), oldHeight = Height();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Compares the size that came out, after the constraints. A mere move ends here, as the
    // children's places are relative to this control.
    if (Width() == oldWidth && Height() == oldHeight)
        return;
    AnchorChildren(oldClient.Width(), oldClient.Height());
    // The client size is packed as in Windows, height in the upper part and width in the low 16
    // bits: 300 by 200 gives (200 << 16) | 300 = 13107500. WMSize then aligns the children that
    // have an alignment.
    Perform(WM_SIZE, 0, (std::intptr_t(ClientHeight()) << 16) | (ClientWidth() & 0xFFFF));
}

// Moves or stretches the unaligned children by the change in client size. If the client grows by
// 20 in width, a child anchored right moves 20 to the right, one anchored left and right becomes
// 20 wider, and one anchored left stays as it is. During loading nothing moves, so the children
// keep the bounds they were read with.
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

// Cuts strips off the client area in a fixed order: top and bottom take the full width, left and
// right share the height that remains, and alClient gets the rest. In an area of 100 by 100, a top
// child 20 high and a left child 30 wide leave a rectangle at 30, 20 of 70 by 80.
void TWinControl::AlignControls()
{
    if (FAligning || IsLoading() || IsDestroying())
        return;
    // The children's SetBounds calls look at this flag: it keeps them from starting another pass
    // and from correcting the position they are given here.
    FAligning = true;
    // Lowers the flag on the way out even when a child's SetBounds throws; left up, it would block
    // later alignment.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { FAligning };

    TRect rect = AdjustClientRect(ClientRect());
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
                return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft:
                return a->Left() < b->Left();
            case alRight:
                return a->Left() + a->Width() > b->Left() + b->Width();
            // Children aligned alClient have no order among themselves, so the stable sort leaves
            // them as they stand in the list.
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (align) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
                // Read after SetBounds, so the strip is as high as the child turned out to be.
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
                // Nothing is cut from the rectangle here, so several alClient children get the
                // same place, one over another.
                c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // AlignControls turns back while the control is loading, so the pass is made up for here.
    AlignControls();
    ApplyTabOrder();
}

// Qt's tab order is chained pair by pair, which requires the list to be sorted first. Children
// with equal TabOrder keep their list order, and those without a widget are left out.
void TWinControl::ApplyTabOrder()
{
    std::vector<TWinControl*> stops;
    for (int i = 0; i < FControls.Count(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(FControls[i]); w && w->Widget())
            stops.push_back(w);
    std::stable_sort(stops.begin(), stops.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    // Not a tab stop: still focused by a click.
    FClickFocus = FClickFocus || !Value;
    // Changes a widget that exists now; for one made later, ApplyWidgetState does the same through
    // FClickFocus.
    if (Widget() && !Value)
        Widget()->setFocusPolicy(Qt::ClickFocus);
}

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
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

// --- painted controls

namespace {

// The widget of a painted control: it only shows what the control painted.
class PaintedWidget : public QWidget {
public:
    // Not marked opaque: Qt would then search every sibling for overlaps on each move of a
    // visible control, which costs a strip of many thumbnails the whole row per move.
    PaintedWidget() = default;
};

// Gives a painted control's backing image the control's size in the device pixels of its
// widget's screen, so that it is drawn sharp there; true when the image had to be made anew.
bool FitBacking(QImage& backing, const TControl& control, QImage::Format format)
{
    // The size is counted in device pixels: a control of 100 by 50 at a ratio of 1.5 needs 150 by
    // 75. A control without width or height gets a null image, which the callers test for.
    const qreal ratio = control.PixelRatio();
    const QSize size
        = ToDeviceRect(Rect(0, 0, std::max(control.Width(), 0), std::max(control.Height(), 0)), ratio).size();
    if (backing.size() == size && backing.devicePixelRatio() == ratio)
        return false;
    backing = QImage(size, format);
    // Lets painters go on working in the control's own units, whatever the ratio.
    backing.setDevicePixelRatio(ratio);
    return true;
}

} // namespace

struct TCustomControl::Private {
    QImage backing;
    // Where the control stands among those that keep a backing image.
    std::list<Private*>::iterator kept;
    // The iterator above may be used only while this is true.
    bool isKept = false;

    // The list holds plain pointers, so the entry has to leave it before this object goes.
    ~Private() { LetGo(); }
    // Marks the backing image as the one painted last, letting go of the oldest beyond the bound.
    void Painted();
    void LetGo();

    static void Paint(TCustomControl* control, const TRect& clip, bool fillFirst);
    static const QImage& Backing(const TCustomControl& control) { return control.FD->backing; }
};

namespace {

// Whatever paints them, only the controls painted last keep their pixels (those out of sight let
// theirs go at once), so that thousands of thumbnails leave no image behind for each.
constexpr std::size_t kKeptBackings = 256;

std::list<TCustomControl::Private*>& KeptBackings()
{
    // Never destroyed: controls may outlive the statics.
    static auto* kept = new std::list<TCustomControl::Private*>();
    return *kept;
}

} // namespace

void TCustomControl::Private::Painted()
{
    auto& all = KeptBackings();
    // Splicing moves the entry to the front without copying it, and the stored iterator stays
    // valid.
    if (isKept)
        all.splice(all.begin(), all, kept);
    else
        kept = all.insert(all.begin(), this), isKept = true;
    // The control just painted is at the front, so it is not the one dropped from the back. A
    // dropped image is null, and the next paint makes it anew through FitBacking.
    while (all.size() > kKeptBackings) {
        Private* oldest = all.back();
        oldest->backing = QImage();
        oldest->LetGo();
    }
}

// Takes the entry out of the list but leaves the image alone; callers that want the pixels gone
// clear them as well.
void TCustomControl::Private::LetGo()
{
    if (isKept)
        KeptBackings().erase(kept), isKept = false;
}

// Shared by paint events and PaintNow. With fillFirst the clip is wiped to the control's colour
// before painting; without it the control draws over what is already there.
void TCustomControl::Private::Paint(TCustomControl* control, const TRect& clip, bool fillFirst)
{
    QImage& backing = control->FD->backing;
    // A new QImage has undefined pixels, so it is filled whole, even when the clip covers just a
    // part of it.
    if (FitBacking(backing, *control, QImage::Format_RGB32))
        backing.fill(ToQColor(control->Color()));
    if (backing.isNull())
        return;
    if (fillFirst) {
        // This painter ends with the block, before the canvas is bound to the same image, because
        // Qt allows one active painter on an image at a time.
        QPainter p(&backing);
        p.fillRect(ToQRect(clip), ToQColor(control->Color()));
    }
    control->FD->Painted();
    TCanvas::Private::Of(*control->Canvas()).BindClipped(&backing, clip);
    control->Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>())
{
    // Given as a maker rather than a ready widget, so that DockChildWidget can delete the widget
    // and build it again later.
    AttachWidget([]() -> QWidget* { return new PaintedWidget(); });
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::WidgetReleased()
{
    // Shown nowhere now: what it painted is painted again when it comes back.
    FD->backing = QImage();
    FD->LetGo();
}

TCanvas* TCustomControl::Canvas() const
{
    // Made at first use, so a control that has not been painted carries no canvas.
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>();
    return FCanvas.get();
}

void TCustomControl::PaintWindow(const TRect& Clip)
{
    Private::Paint(this, IntersectRect(Clip, ClientRect()), true);
}

void TCustomControl::PaintNow()
{
    // Bound to the window as it stands, clipped to the part of the control that is visible.
    TRect visible = ClientRect();
    // Brings the parent's client area into this control's coordinates. In a parent 100 wide, a
    // control at left 80 with width 50 is visible from 0 to 20.
    if (TWinControl* parent = Parent()) {
        const TRect parentClient = parent->ClientRect();
        visible = IntersectRect(visible,
            Rect(parentClient.Left - Left(), parentClient.Top - Top(), parentClient.Right - Left(),
                parentClient.Bottom - Top()));
    }
    Private::Paint(this, visible, false);
    // This queues a paint event, which paints the control once more through PaintWindow, this time
    // with the background filled first.
    if (Widget())
        Widget()->update();
}

// Reads from the backing image, not from the screen. The position is turned into device pixels
// first: at a ratio of 2, the point 3, 4 is read at 6, 8. Outside the image, or with no image, the
// answer is clNone.
TColor TCustomControl::PixelAt(int X, int Y) const
{
    const QPoint device = ToDeviceRect(Rect(X, Y, X + 1, Y + 1), FD->backing.devicePixelRatio()).topLeft();
    return FD->backing.valid(device) ? FromQRgb(FD->backing.pixel(device)) : clNone;
}

struct TGraphicControl::Private {
    QImage backing;

    static const QImage& Backing(const TGraphicControl& control) { return control.FD->backing; }
};

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
    , FCanvas(std::make_unique<TCanvas>())
    , FD(std::make_unique<Private>())
{
    auto* widget = new QWidget();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Attached as a ready widget without a maker, so CanReleaseWidget refuses it and the control
    // keeps this widget when undocked.
    AttachWidget(widget);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintWindow(const TRect& Clip)
{
    QImage& backing = FD->backing;
    FitBacking(backing, *this, QImage::Format_ARGB32_Premultiplied);
    if (backing.isNull())
        return;
    {
        QPainter p(&backing);
        // Source mode replaces the old pixels with transparent ones. Under Qt's default mode,
        // drawing with a transparent colour would leave them as they were.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(ToQRect(Clip), Qt::transparent);
    }
    TCanvas::Private::Of(*FCanvas).BindClipped(&backing, IntersectRect(Clip, ClientRect()));
    Paint();
}

// Returns the live image and not a copy, so its content changes with the next paint. A control of
// neither painted kind gets a shared empty image.
const QImage& BackingImageOf(const TControl* Control)
{
    static const QImage none;
    if (const auto* custom = dynamic_cast<const TCustomControl*>(Control))
        return TCustomControl::Private::Backing(*custom);
    if (const auto* graphic = dynamic_cast<const TGraphicControl*>(Control))
        return TGraphicControl::Private::Backing(*graphic);
    return none;
}

// --- event forwarding

ControlEvents* ControlEvents::Instance()
{
    // Not deleted, so the filter is still there for widgets that are torn down late in the
    // program.
    static ControlEvents* instance = new ControlEvents();
    return instance;
}

namespace {

// The control that took the last left press. It is compared by address and not dereferenced, since
// the control may be gone by the time of the release.
TControl* g_pressed = nullptr;

void PaintEvent(TControl* control, QWidget* widget, QPaintEvent* event)
{
    const QRect r = event->rect();
    // QRect's right and bottom name the last pixel inside, while TRect's edges lie one past it: a
    // rectangle at 10 with width 20 has right() 29 and becomes 10 to 30.
    const TRect clip = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    if (auto* custom = dynamic_cast<TCustomControl*>(control))
        Application->Guard(control, [&] { custom->PaintWindow(clip); });
    else if (auto* graphic = dynamic_cast<TGraphicControl*>(control))
        Application->Guard(control, [&] { graphic->PaintWindow(clip); });
    // Fetched after the painting, because PaintWindow may just have replaced the image.
    const QImage& image = BackingImageOf(control);
    if (!image.isNull()) {
        QPainter p(widget);
        p.setClipRect(r);
        p.drawImage(QPoint(0, 0), image);
    }
}

TShiftState ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? ssShift : 0u) | (modifiers & Qt::AltModifier ? ssAlt : 0u)
        | (modifiers & Qt::ControlModifier ? ssCtrl : 0u);
}

// Zero stands for a key that is not passed on; KeyPressEvent then leaves the event to the widget.
Word VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

// A control with no parent of ours lives in a host program's widget, whose layouts size it:
// it takes that size as its own, as if it had been given it.
void FollowHostSize(TControl* control, const QSize& size)
{
    // Forms are left out, and an equal size needs no work. SetBounds does not resize the widget of
    // a parentless control that is not a form, so the change does not echo back to the host.
    if (control->Parent() || dynamic_cast<TForm*>(control)
        || (size.width() == control->Width() && size.height() == control->Height()))
        return;
    Application->Guard(control, [control, size] {
        control->SetBounds(control->Left(), control->Top(), size.width(), size.height());
    });
}

} // namespace

bool ControlEvents::KeyPressEvent(TWinControl* control, QKeyEvent* event)
{
    Word key = VirtualKey(event->key());
    if (key == 0)
        return false;
    // KeyDown gets the key by reference and sets it to 0 to say that it has dealt with it. The
    // event then stops here; otherwise the widget handles it as usual.
    Application->Guard(control, [&] { control->KeyDown(key, ShiftState(event->modifiers())); });
    if (key != 0)
        return false;
    event->accept();
    return true;
}

bool ControlEvents::WheelEvent(TControl* control, QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // A vertical wheel and a horizontal one turn alike.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    const TShiftState shift = ShiftState(event->modifiers());
    const QPoint global = event->globalPosition().toPoint();
    // A turn from the window system reaches the widget under the pointer and then, while
    // unhandled, its parents' widgets; one sent from code reaches only its receiver, so it goes
    // on to the parents here.
    bool handled = false;
    for (TControl* c = control; c && !handled; c = event->spontaneous() ? nullptr : c->Parent())
        if (auto* windowed = dynamic_cast<TWinControl*>(c))
            Application->Guard(c, [&] {
                handled = windowed->DoMouseWheel(shift, delta, { global.x(), global.y() });
            });
    // An unhandled turn is reported as such, so the widget still gets it and can scroll natively
    // or pass it on.
    if (handled)
        event->accept();
    return handled;
}

namespace {
// The widgets whose events are being handed to their controls, innermost last.
std::vector<const QWidget*> g_handling;
} // namespace

// Searches the whole list and not just its end, because an event may set off others before it is
// over, and the outer widget is still in use then.
bool ControlEvents::IsHandling(const QWidget* widget)
{
    return std::find(g_handling.begin(), g_handling.end(), widget) != g_handling.end();
}

bool ControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QVariant value = widget->property(kControlProperty);
    if (!value.isValid())
        return false;
    // AttachWidget stored the pointer as a TControl, so it has to be cast back to exactly that
    // type before any dynamic_cast.
    auto* control = static_cast<TControl*>(value.value<void*>());
    g_handling.push_back(widget);
    // Takes the widget off the list on each way out, exceptions included. If an entry stayed
    // behind, ReleaseWidget would think the widget busy and put off its deletion.
    struct Handled {
        ~Handled() { g_handling.pop_back(); }
    } handled;
    switch (event->type()) {
    case QEvent::Paint:
        if (dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control)) {
            PaintEvent(control, widget, static_cast<QPaintEvent*>(event));
            // Stops the event, so the widget's own painting does not run over the image. Other
            // widgets draw themselves.
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        // A painted control takes its press, so that a parent does not take the click from it.
        const bool painted
            = dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control);
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            g_pressed = control;
        return painted;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click needs the left button pressed and released on the same control, with the release
        // inside the widget; dragging off before letting go cancels it.
        const bool click = mouse->button() == Qt::LeftButton && g_pressed == control
            && widget->rect().contains(mouse->position().toPoint());
        // Forgotten before Click runs, because the handler may set off further mouse events that
        // use this variable.
        g_pressed = nullptr;
        if (click && (dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control)))
            Application->Guard(control, [control] { control->Click(); });
        return false;
    }
    case QEvent::KeyPress:
        if (auto* windowed = dynamic_cast<TWinControl*>(control))
            return KeyPressEvent(windowed, static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::Wheel:
        return WheelEvent(control, static_cast<QWheelEvent*>(event));
    // Qt's drag enter event derives from its drag move event, so one cast serves both.
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return HandleDragEnterOrMove(control, static_cast<QDragMoveEvent*>(event));
    case QEvent::Drop:
        return HandleDrop(control, static_cast<QDropEvent*>(event));
    case QEvent::Resize:
        FollowHostSize(control, static_cast<QResizeEvent*>(event)->size());
        // The event goes on to the widget, which still has to lay out its own content.
        return false;
    default:
        return false;
    }
}

} // namespace platform
