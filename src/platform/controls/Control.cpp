// TControl: place, size, visibility, colour, font, hint, cursor and text, mirrored on the widget.
#include "Controls.h"

#include "Accessibility_p.h"
#include "Canvas_p.h"
#include "ControlEvents_p.h"
#include "Forms.h"
#include "KeptWidgets_p.h"
#include "ShellDrops_p.h"
#include "Streaming.h"

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Matches the identifier against the table and raises EReadError for any other, so a misspelt
// alignment in a stored layout stops the load instead of quietly becoming alNone.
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
    // Each name adds its own bit: akLeft and akRight together give akLeft | akRight. An empty set
    // gives 0, and one unknown name rejects the whole set.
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
    // crDefault and crArrow both end up here as the plain arrow.
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
{
    // Runs the present bounds through SetBounds again, which applies the new constraints and moves
    // or resizes only if something changed. It passes Left() and Top(), not FLeft and FTop,
    // because SetBounds adds the parent's FChildOffset itself.
    FConstraints.OnChange = [this] { SetBounds(Left(), Top(), FWidth, FHeight); };
    // A font change made on the control itself ends its following of the parent's font.
    // ParentFontChanged raises FCopyingParentFont around its own copy so that this copy does not
    // count as one.
    FFont.OnChange = [this] {
        if (!FCopyingParentFont)
            FParentFont = false;
        FontChanged();
    };
}

// Destroying() comes first because ReleaseWidget asks IsDestroying() to decide how the widget
// goes. The handlers are cleared since they capture this and would call into a half-destroyed
// control. Leaving the parent is wrapped because an exception escaping a destructor ends the
// program.
TControl::~TControl()
{
    Destroying();
    FFont.OnChange = nullptr;
    FConstraints.OnChange = nullptr;
    RunWithoutThrowing([this] {
        if (FParent)
            FParent->RemoveControl(this);
    });
    ReleaseWidget();
}

void TControl::AttachWidget(QWidget* widget)
{
    InstallAccessibility();
    // FWidget is set before the calls at the end, as FontChanged, ColorChanged and ApplyGeometry
    // skip a control without a widget. The property goes on before the event filter, which finds
    // the control through it.
    FWidget = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget->installEventFilter(ControlEvents::Instance());
    // A host that frees its widgets first takes this one along: the control lets go of it.
    QObject::connect(widget, &QObject::destroyed, ControlEvents::Instance(), [this, widget] {
        // By then the control may hold another widget or none, so the end of an earlier one must
        // not clear the present one.
        if (FWidget != widget)
            return;
        FWidget = nullptr;
        WidgetReleased();
    });
    // Qt sets this flag on an explicit show or hide. Cleared, the widget counts as never having
    // been shown or hidden by hand, so it appears along with its parent.
    widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    FontChanged();
    ColorChanged();
    ApplyWidgetState();
    ApplyGeometry();
}

// Creates nothing yet: it keeps the maker and marks the widget as due, and MakeDueWidget runs the
// maker later. The maker is kept after that, since ReleaseWidget and CanReleaseWidget need it.
void TControl::AttachWidget(TWidgetMaker Make)
{
    FMakeWidget = Make;
    FWidgetDue = true;
}

QWidget* TControl::MakeDueWidget() const
{
    // Asked for from outside, as a host that shows the control asks for it.
    auto* self = const_cast<TControl*>(this);
    // Cleared before the maker runs, so the widget no longer counts as due while it is being made
    // and attached.
    self->FWidgetDue = false;
    self->AttachWidget(FMakeWidget());
    return FWidget;
}

// Writes only what differs from a new widget's defaults, so the widget must arrive with those
// defaults: an empty hint, for instance, does not wipe a tooltip already there.
void TControl::ApplyWidgetState()
{
    if (!FEnabled)
        FWidget->setEnabled(false);
    if (FShowHint && !FHint.empty())
        FWidget->setToolTip(QString::fromStdString(FHint));
    if (FCursorSet)
        FWidget->setCursor(ToQtCursor(FCursor));
    if (!FAccessibleName.empty())
        FWidget->setAccessibleName(QString::fromStdString(FAccessibleName));
}

void TControl::ReleaseWidget()
{
    if (!FWidget)
        return;
    // FWidget is emptied first, so whatever runs while the widget goes finds a control without
    // one. The filter and the destroyed connection are taken off next, so deleting the widget does
    // not run the handler from AttachWidget.
    QWidget* widget = std::exchange(FWidget, nullptr);
    widget->removeEventFilter(ControlEvents::Instance());
    QObject::disconnect(widget, &QObject::destroyed, ControlEvents::Instance(), nullptr);
    if (IsDestroying()) {
        // Its own events no longer reach the control; widgets inside it could still find the
        // control through it while they go.
        if (!widget->children().isEmpty())
            widget->setProperty(kControlProperty, QVariant());
        delete widget;
        return;
    }
    // The widget may outlive this call, hidden or kept for reuse, so it must no longer lead
    // FromWidget or the event filter to this control.
    widget->setProperty(kControlProperty, QVariant());
    // Given up while it hands one of its events to the control (a click that scrolls it out of
    // sight): Qt still delivers that event to it, so it goes once the event is over.
    if (ControlEvents::IsHandling(widget)) {
        widget->hide();
        widget->deleteLater();
    } else if (!kept_widgets::Keep(FMakeWidget, widget)) {
        delete widget;
    }
    WidgetReleased();
}

// Only a widget that can be made again may be given up, hence the maker. Any child object of the
// widget, not just a child widget, rules it out.
bool TControl::CanReleaseWidget() const
{
    return FMakeWidget && FWidget && FWidget->children().isEmpty();
}

// Climbs from the widget through its parents to the nearest one that carries a control. A window
// is still checked itself but ends the climb, so a dialog opened over a control's widget is not
// taken for part of that control.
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
    // The old parent lets go before the new one takes over, so the control is never listed by
    // both. A nil AParent just leaves it without a parent.
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* Value)
{
    // Anything that is not a TWinControl, nil included, is ignored and leaves the present parent
    // in place.
    if (auto* parent = dynamic_cast<TWinControl*>(Value))
        SetParent(parent);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Constraints come first, so the edge arithmetic and the comparison below work with the size
    // the control will really get.
    FConstraints.Apply(AWidth, AHeight);
    // A control at the bottom or right edge grows away from that edge, keeping its place in line.
    if (FParent && !FParent->FAligning) {
        // With Top 80 and height 20, a new height of 30 gives 80 + 20 - 30 = 70, so the bottom
        // edge stays at 100. It applies only when the caller left the top alone.
        if (FAlign == alBottom && ATop == Top() && AHeight != FHeight)
            ATop = Top() + FHeight - AHeight;
        if (FAlign == alRight && ALeft == Left() && AWidth != FWidth)
            ALeft = Left() + FWidth - AWidth;
    }
    // Callers' coordinates leave out the parent's child offset, while FLeft and FTop include it:
    // with an offset Y of -50, a top of 80 is stored as 30.
    if (FParent) {
        ALeft += FParent->FChildOffset.X;
        ATop += FParent->FChildOffset.Y;
    }
    const bool moved = ALeft != FLeft || ATop != FTop;
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    // Unchanged bounds end here, which also keeps repeated layout passes from triggering one
    // another.
    if (!moved && !resized)
        return;
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    ApplyGeometry();
    if (resized)
        Resize();
    if (FParent) {
        FParent->ChildBoundsChanged(this);
        // When the parent is itself aligning, it is the one setting these bounds; asking it to
        // align again would recurse.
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
    // FLeft and FTop are turned into coordinates relative to the parent's ChildWidgetOrigin. A
    // negative width or height stays in the fields but reaches Qt as 0.
    const TPoint origin = FParent->ChildWidgetOrigin();
    FWidget->setGeometry(FLeft - origin.X, FTop - origin.Y, std::max(FWidth, 0), std::max(FHeight, 0));
}

TRect TControl::ClientRect() const
{
    return Rect(0, 0, FWidth, FHeight);
}

void TControl::SetClientWidth(int Value)
{
    // Adds whatever the control has around its client area: at width 200 with client width 196, a
    // Value of 300 sets the width to 304.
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
    if (FParent)
        FParent->AlignControls();
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    // A widget without a parent is a window to Qt, and showing it here would open it on its own,
    // so windows are left alone.
    if (FWidget && !FWidget->isWindow())
        FWidget->setVisible(Value && FParent);
    if (FParent) {
        FParent->ChildBoundsChanged(this);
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
    // Setting a colour stops following the parent even when the colour is the same as before,
    // hence ahead of the comparison.
    FParentColor = false;
    if (FColor == Value)
        return;
    FColor = Value;
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    FParentColor = Value;
    if (Value)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (FParentColor && FParent && FColor != FParent->Color()) {
        // Written directly, because SetColor would clear FParentColor. ColorChanged then passes
        // the colour on to the children that follow theirs, and so on down the tree.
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
    FCopyingParentFont = true;
    // Assigning runs FFont.OnChange, and through it FontChanged, which hands the font on to the
    // children.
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
    // The hint is kept even while hints are off; the widget then gets an empty tooltip.
    if (FWidget)
        FWidget->setToolTip(FShowHint ? QString::fromStdString(Value) : QString());
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    FParentShowHint = false;
    // Sends the stored hint again, so that the tooltip appears or disappears with the new setting.
    SetHint(FHint);
}

void TControl::SetAccessibleName(const String& Value)
{
    FAccessibleName = Value;
    if (FWidget)
        FWidget->setAccessibleName(QString::fromStdString(Value));
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    // Remembers that a cursor was chosen, so ApplyWidgetState gives it to a widget made later.
    // Until then the widget keeps its own cursor.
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

bool TControl::DragOver(TObject* Source, int X, int Y, TDragState State)
{
    bool accept = false;
    if (OnDragOver) {
        // With a handler the answer starts as yes, so the handler must clear accept to refuse.
        // Without one the drag is refused.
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
    // Hands out the control's own members, so a value read into them takes effect through the
    // OnChange handlers set in the constructor.
    if (Name == "Font")
        return &FFont;
    if (Name == "Constraints")
        return &FConstraints;
    return TComponent::PropertyObject(Name);
}

bool TControl::ReadProperty(const String& Name, TReader& Reader)
{
    // Properties take effect in the order they are read: Color clears FParentColor, and a later
    // ParentColor of true sets it again. Names not known here go to TComponent, whose answer is
    // returned.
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

} // namespace platform
