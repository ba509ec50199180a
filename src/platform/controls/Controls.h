#pragma once
// Controls: position and size, alignment and anchors, constraints, fonts and colours, painting,
// messages. Every control is backed by one native widget.

#include "PlatformExport.h"

#include "Classes.h"
#include "Graphics.h"
#include "WinApi.h"

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

class TAccessibleItems;
class TWinControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TCursor { crDefault, crArrow, crHandPoint, crDrag, crNoDrop, crIBeam };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TDragOverEvent
    = std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;

// Window messages the controls handle.
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_DROPFILES = 0x0233;

// Virtual-key codes of the keys the controls act on.
constexpr Word VK_PRIOR = 0x21;
constexpr Word VK_NEXT = 0x22;
constexpr Word VK_END = 0x23;
constexpr Word VK_HOME = 0x24;
constexpr Word VK_LEFT = 0x25;
constexpr Word VK_UP = 0x26;
constexpr Word VK_RIGHT = 0x27;
constexpr Word VK_DOWN = 0x28;

enum TShiftStateKind : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
// One notch of a mouse wheel.
constexpr int WHEEL_DELTA = 120;

struct MINIATURAS_PLATFORM_EXPORT TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class MINIATURAS_PLATFORM_EXPORT TSizeConstraints : public TPersistent {
public:
    int MinHeight() const { return FMinHeight; }
    int MinWidth() const { return FMinWidth; }
    int MaxHeight() const { return FMaxHeight; }
    int MaxWidth() const { return FMaxWidth; }
    void SetMinHeight(int Value);
    void SetMinWidth(int Value);
    void SetMaxHeight(int Value);
    void SetMaxWidth(int Value);
    // Fits a size into the constraints (0 means no limit).
    void Apply(int& width, int& height) const;
    bool ReadProperty(const String& Name, TReader& Reader) override;

    std::function<void()> OnChange;

private:
    void Changed();
    int FMinHeight = 0, FMinWidth = 0, FMaxHeight = 0, FMaxWidth = 0;
};

class MINIATURAS_PLATFORM_EXPORT TControl : public TComponent {
public:
    // A visible, enabled 0 x 0 control at 0, 0 without a parent, following its parent's font and colour once
    // it has one.
    explicit TControl(TComponent* AOwner);
    // Leaves its parent, which is told (and realigns for an aligned control), and frees its widget.
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    // Moves the control to AParent's children (nil: none), taking the parent's font and colour when it
    // follows them; both parents are told (and realign for an aligned control); nothing when it is the
    // same.
    virtual void SetParent(TWinControl* AParent);

    // In the parent's client coordinates; each setter goes through SetBounds.
    int Left() const;
    int Top() const;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, Top(), FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(Left(), Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(Left(), Top(), Value, FHeight); }
    void SetHeight(int Value) { SetBounds(Left(), Top(), FWidth, Value); }
    // Fits the size into Constraints and, when anything changed, moves the widget, runs Resize on a new size
    // and tells the parent (ChildBoundsChanged), realigning it for an aligned control; a bottom- or
    // right-aligned control grows away from its edge.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The client area, in the control's own coordinates.
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    // Set the outer size that gives this client size.
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    // A change realigns the parent. Anchors, a plain store, are the edges that keep their distance when the
    // parent resizes; a change of Constraints (0: no limit) applies them at once.
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value) { FAnchors = Value; }
    TSizeConstraints* Constraints() const { return &FConstraints; }

    // A change shows or hides the widget (shown only with a parent) and tells the parent, realigning it for
    // an aligned control. Enabled also enables the widget.
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    // SetColor stops following the parent's colour and, on a change, repaints and passes it on to the
    // children that follow; SetParentColor(true) and SetParentFont(true) take the parent's at once. Any
    // change of Font turns ParentFont off and reaches the children that follow.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return &FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    // The hint is the widget's tooltip while ShowHint is on; SetShowHint turns ParentShowHint off.
    const String& Hint() const { return FHint; }
    void SetHint(const String& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    // Whether ShowHint follows the parent's; a stored ShowHint turns it off.
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value) { FParentShowHint = Value; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    // What a screen reader calls the control; empty leaves it to the widget's own text.
    const String& AccessibleName() const { return FAccessibleName; }
    void SetAccessibleName(const String& Value);
    // The items a screen reader is shown inside a control that draws a list itself; nil for
    // other controls.
    virtual const TAccessibleItems* AccessibleItems() const { return nullptr; }

    // The caption or text; writing raises a change only when the text differs.
    String Caption() const { return ControlText(); }
    void SetCaption(const String& Value) { SetText(Value); }
    String Text() const { return ControlText(); }
    void SetText(const String& Value);

    // With dmAutomatic a left press on the control starts a drag; a plain store.
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    // Runs the drop of Source at (X, Y) on this control, as a finished drag does: raises OnDragDrop. DragOver
    // raises OnDragOver with Accept preset to true and returns its answer; false without a handler.
    void DragDrop(TObject* Source, int X, int Y);
    bool DragOver(TObject* Source, int X, int Y, TDragState State);

    // Asks for a repaint with the next paint event; nothing without a widget.
    void Invalidate();

    TNotifyEvent OnClick;
    // A left-button click: press and release over the control; raises OnClick.
    virtual void Click();

    // Device pixels per logical pixel on the control's screen: 1 on an ordinary one (and without a widget), 2
    // on a high-density one.
    double PixelRatio() const;

    // The native widget, for hosting the control in any widget.
    QWidget* Widget() const { return FWidget || !FWidgetDue ? FWidget : MakeDueWidget(); }
    // Turns a widget back into its control (nil for widgets of no control).
    static TControl* FromWidget(const QWidget* widget);

    // Reads the control's properties from a stored layout; an unknown Align, Anchors or Cursor ident raises
    // EReadError "Invalid property value: %s".
    bool ReadProperty(const String& Name, TReader& Reader) override;
    // "Font" and "Constraints".
    TPersistent* PropertyObject(const String& Name) override;
    // A windowed control read around this one becomes its parent.
    void SetParentComponent(TComponent* Value) override;

protected:
    // Each concrete control gives its widget once, from its constructor.
    void AttachWidget(QWidget* widget);
    // Or, for a control whose widget holds nothing the control does not keep, how to make one: it
    // is made once asked for, or once the control comes into sight in a parent; a parent with
    // many children may then free it while nobody sees the control, and have another made when
    // it comes into sight again.
    using TWidgetMaker = QWidget* (*)();
    void AttachWidget(TWidgetMaker Make);
    // Gives a new widget what the control keeps of it beyond place, font and colour.
    virtual void ApplyWidgetState();
    // After the widget was freed while the control lives on: given up, or taken along by a host
    // widget freed first.
    virtual void WidgetReleased() { }
    virtual String ControlText() const { return FText; }
    // Shows a new text; called only when the text really changed.
    virtual void TextChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    // After a change of size (the control's message handling for windowed controls).
    virtual void Resize() { }
    void Loaded() override;

    String FText;

private:
    friend class TWinControl;
    void ApplyGeometry();
    QWidget* MakeDueWidget() const;
    void ReleaseWidget();
    bool CanReleaseWidget() const;
    void ParentFontChanged();
    void ParentColorChanged();

    TWinControl* FParent = nullptr;
    // The place in the parent's content, which a scrolling parent shows shifted by its offset.
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    // Held in place rather than on the heap: a scroll box may hold tens of thousands of controls.
    mutable TSizeConstraints FConstraints;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    mutable TFont FFont;
    bool FParentFont = true;
    bool FCopyingParentFont = false;
    String FHint;
    String FAccessibleName;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    bool FCursorSet = false;
    TDragMode FDragMode = dmManual;
    QWidget* FWidget = nullptr;
    TWidgetMaker FMakeWidget = nullptr;
    // Made on demand and not made yet, before the control first has a parent: of a parent's many
    // children, only those that come into sight ever make one.
    bool FWidgetDue = false;
};

// A control that can hold other controls and receives window messages.
class MINIATURAS_PLATFORM_EXPORT TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    // Stops accepting file drops and frees every child, the last first.
    ~TWinControl() override;

    int ControlCount() const { return FControls.Count(); }
    // An Index outside 0..ControlCount-1 raises EListError "List index out of bounds (%d)".
    TControl* Controls(int Index) const { return FControls.Items(Index); }

    // Asking for the handle creates the window when it does not exist yet.
    HWND Handle();
    bool HandleAllocated() const { return FHandleAllocated; }

    // Sends a message to the control through WndProc and returns its result: WM_SIZE goes to WMSize,
    // WM_DROPFILES to WMDropFiles, others are ignored.
    std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam);

    // Plain stores; the tab order applies among the siblings once the parent has loaded. A control that is no
    // tab stop is still focused by a click; made a tab stop again, it takes the focus as it did before.
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    // Gives the widget the keyboard focus; nothing without one.
    void SetFocus();
    // The screen point of a point in the client coordinates its children's places use.
    TPoint ClientToScreen(TPoint Point) const;

    // Places the aligned children (top, bottom, left, right, then client, each edge in its order) and keeps
    // the anchored ones at their distances; nothing while aligning, loading or being destroyed.
    virtual void AlignControls();
    // The smallest size at which the aligned children keep their fixed extents and the anchored
    // ones their sizes and their distances from the edges they follow, all inside the control.
    // A scroll box's children scroll, so only its constraints count.
    TPoint MinimumSize() const;
    // After TControl::SetBounds, a new size moves or stretches the anchored children and sends WM_SIZE.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Adds "TabOrder", "TabStop" and "DoubleBuffered".
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    friend class ControlEvents;
    friend QWidget* ClientWidgetOf(TControl* control);
    // The widget that holds the children's widgets.
    QWidget* ClientWidget() const { return FClientWidget ? FClientWidget : Widget(); }
    virtual void WndProc(TMessage& Message);
    // A key pressed while the control has the focus; setting Key to 0 marks it handled.
    virtual void KeyDown(Word& Key, TShiftState Shift);
    // A wheel turned over the control, WheelDelta in 1/120 notches and positive away from the
    // user: every whole notch goes to DoMouseWheelUp or DoMouseWheelDown. True when handled;
    // a turn nothing handles goes on to the parent.
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
    virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
    // WM_SIZE: the inherited handling realigns the children.
    virtual void WMSize(TMessage& Message);
    virtual void WMDropFiles(TMessage& Message);
    // The area the aligned children share (inside a panel's bevel, for instance).
    virtual TRect AdjustClientRect(TRect rect) const { return rect; }
    void SetClientWidget(QWidget* widget) { FClientWidget = widget; }
    void ApplyWidgetState() override;
    void WidgetReleased() override;
    void Loaded() override;
    // A child's place, size or visibility changed, or it joined or left.
    virtual void ChildBoundsChanged(TControl*) { }
    void ApplyTabOrder();
    // The content coordinates of the client widget's origin: a scrolling control moves the one
    // widget that holds the children rather than each child.
    virtual TPoint ChildWidgetOrigin() const { return { 0, 0 }; }
    // Whether a child's widget belongs in the client widget now. A control with many children
    // keeps out those it does not show, since Qt walks every child widget on each repaint.
    virtual bool WantsChildWidget(const TControl*) const { return true; }
    // Puts a child's widget into the client widget (placed and shown as the child is, made anew
    // when it was freed) or takes it out: freed when it can be made again, else hidden.
    void DockChildWidget(TControl* child, bool docked);
    static bool ChildWidgetDocked(const TControl* child);
    static void PlaceChildWidget(TControl* child) { child->ApplyGeometry(); }
    // The content point shown at the client area's origin: the children's content places shifted
    // by it are their Left and Top. Changing it moves no widget.
    TPoint ChildOffset() const { return FChildOffset; }
    void SetChildOffset(TPoint Value) { FChildOffset = Value; }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void AnchorChildren(int oldClientWidth, int oldClientHeight);
    static void ApplyTabStop(QWidget* widget, bool tabStop);

    TList<TControl> FControls;
    QWidget* FClientWidget = nullptr;
    TPoint FChildOffset { 0, 0 };
    bool FHandleAllocated = false;
    bool FDoubleBuffered = false;
    bool FAligning = false;
    int FTabOrder = -1;
    bool FTabStop = false;
    bool FClickFocus = false;
    // What is left of the wheel's turns short of a whole notch.
    int FWheelAccumulator = 0;
};

inline int TControl::Left() const
{
    return FParent ? FLeft - FParent->FChildOffset.X : FLeft;
}

inline int TControl::Top() const
{
    return FParent ? FTop - FParent->FChildOffset.Y : FTop;
}

// A windowed control that paints itself on its canvas.
class MINIATURAS_PLATFORM_EXPORT TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    // The canvas Paint draws on, bound to the backing image while it paints; made when first asked
    // for, since of many children scrolled out of sight most are never painted.
    TCanvas* Canvas() const;
    // A repaint request's work: fills Clip of the backing image with the colour, then paints it.
    void PaintWindow(const TRect& Clip);
    // Paints at once, outside any repaint request, over what the backing image shows, clipped to
    // the part of the control that its parent shows.
    void PaintNow();

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

protected:
    virtual void Paint() { }
    void WidgetReleased() override;

private:
    friend struct Private;
    mutable std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<Private> FD;
};

// A control without children that paints itself on its canvas (labels, shapes, bevels, images).
class MINIATURAS_PLATFORM_EXPORT TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }
    // A repaint request's work: clears Clip of the backing image, then paints it.
    void PaintWindow(const TRect& Clip);

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

protected:
    virtual void Paint() { }

private:
    friend struct Private;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<Private> FD;
};

} // namespace platform
