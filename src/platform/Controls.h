#pragma once
// Controls: position and size, alignment and anchors, constraints, fonts and colours, painting,
// messages. Every control is backed by one native widget.

#include "Classes.h"
#include "Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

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

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// A window handle names a windowed control.
using HWND = TWinControl*;

class TSizeConstraints : public TPersistent {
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

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The client area, in the control's own coordinates.
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value) { FAnchors = Value; }
    TSizeConstraints* Constraints() const { return FConstraints.get(); }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return FFont.get(); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    const String& Hint() const { return FHint; }
    void SetHint(const String& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    // Whether ShowHint follows the parent's; a stored ShowHint turns it off.
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value) { FParentShowHint = Value; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    // The caption or text; writing raises a change only when the text differs.
    String Caption() const { return ControlText(); }
    void SetCaption(const String& Value) { SetText(Value); }
    String Text() const { return ControlText(); }
    void SetText(const String& Value);

    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    // Runs the drop of Source at (X, Y) on this control, as a finished drag does.
    void DragDrop(TObject* Source, int X, int Y);
    bool DragOver(TObject* Source, int X, int Y, TDragState State);

    void Invalidate();

    TNotifyEvent OnClick;
    // A left-button click: press and release over the control.
    virtual void Click();

    // Device pixels per logical pixel on the control's screen: 1 on an ordinary one, 2 on a
    // high-density one.
    double PixelRatio() const;

    // The native widget, for hosting the control in any widget.
    QWidget* Widget() const { return FWidget; }
    // Turns a widget back into its control (nil for widgets of no control).
    static TControl* FromWidget(const QWidget* widget);

    bool ReadProperty(const String& Name, TReader& Reader) override;
    TPersistent* PropertyObject(const String& Name) override;

protected:
    // Each concrete control gives its widget once, from its constructor.
    void AttachWidget(QWidget* widget);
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
    void ParentFontChanged();
    void ParentColorChanged();

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    std::unique_ptr<TSizeConstraints> FConstraints;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FCopyingParentFont = false;
    String FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    TDragMode FDragMode = dmManual;
    QWidget* FWidget = nullptr;
};

// A control that can hold other controls and receives window messages.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return FControls.Count(); }
    TControl* Controls(int Index) const { return FControls.Items(Index); }

    // Asking for the handle creates the window when it does not exist yet.
    HWND Handle();
    bool HandleAllocated() const { return FHandleAllocated; }

    // Sends a message to the control and returns its result.
    std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam);

    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    void SetFocus();

    // Places the aligned children and keeps the anchored ones at their distances.
    virtual void AlignControls();
    // The smallest size at which the aligned children keep their fixed extents and the anchored
    // ones their sizes and their distances from the edges they follow, all inside the control.
    // A scroll box's children scroll, so only its constraints count.
    TPoint MinimumSize() const;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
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
    void Loaded() override;
    // A child's place or size changed.
    virtual void ChildBoundsChanged(TControl*) { }
    void ApplyTabOrder();
    // Where, in the client widget, the children's positions count from: a scrolling control
    // moves the one widget that holds the children rather than each child.
    virtual TPoint ChildWidgetOrigin() const { return { 0, 0 }; }
    // Moves a child's place without placing its widget anew, for a control that moved the widget
    // holding its children instead.
    static void ShiftChild(TControl* child, int dx, int dy)
    {
        child->FLeft += dx;
        child->FTop += dy;
    }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void AnchorChildren(int oldClientWidth, int oldClientHeight);

    TList<TControl> FControls;
    QWidget* FClientWidget = nullptr;
    bool FHandleAllocated = false;
    bool FDoubleBuffered = false;
    bool FAligning = false;
    int FTabOrder = -1;
    bool FTabStop = false;
    // What is left of the wheel's turns short of a whole notch.
    int FWheelAccumulator = 0;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas* Canvas() const { return FCanvas.get(); }
    // A repaint request's work: fills Clip of the backing image with the colour, then paints it.
    void PaintWindow(const TRect& Clip);
    // Paints at once, outside any repaint request, over what the backing image shows, clipped to
    // the part of the control that its parent shows.
    void PaintNow();
    // The backing image as last painted, for checks and screenshots.
    TColor PixelAt(int X, int Y) const;

    struct Private;

protected:
    virtual void Paint() { }

private:
    friend struct Private;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<Private> FD;
};

// A control without children that paints itself on its canvas (labels, shapes, bevels, images).
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }
    // A repaint request's work: clears Clip of the backing image, then paints it.
    void PaintWindow(const TRect& Clip);

    struct Private;

protected:
    virtual void Paint() { }

private:
    friend struct Private;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<Private> FD;
};

} // namespace platform
