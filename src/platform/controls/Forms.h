#pragma once
// Scroll boxes, forms and the application object.

#include "PlatformExport.h"

#include "Controls.h"

#include <exception>
#include <vector>

namespace platform {

class TScrollBox;

enum TScrollBarKind { sbHorizontal, sbVertical };

// One scroll bar of a scroll box: the range follows the children, the position is clamped.
class MINIATURAS_PLATFORM_EXPORT TControlScrollBar : public TPersistent {
public:
    // An enabled bar of Control at position 0; its range comes from Control's children.
    TControlScrollBar(TScrollBox* Control, TScrollBarKind Kind);

    int Position() const { return FPosition; }
    // Clamped to 0 .. the largest position (0 while the bar is disabled); the children move by the
    // difference, nothing when it is the same. Raises no event.
    void SetPosition(int Value);
    // The position while the bar is enabled (Visible), else 0.
    int ScrollPos() const { return FVisible ? FPosition : 0; }
    // Whether the bar is enabled; a change recomputes the ranges and the bars shown.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // The content extent: the largest right (or bottom) edge of the visible children.
    int Range() const { return FRange; }
    // Whether the bar is on screen: enabled and the content is larger than the client area.
    bool IsScrollBarVisible() const;
    // The scroll of one arrow click, in pixels.
    int Increment() const { return FIncrement; }
    // Reads "Visible" and "Position" from a stored layout.
    bool ReadProperty(const String& Name, TReader& Reader) override;

private:
    friend class TScrollBox;
    int MaxPosition() const;

    TScrollBox* FControl;
    TScrollBarKind FKind;
    int FPosition = 0;
    int FRange = 0;
    bool FVisible = true;
    int FIncrement = 8;
};

enum TFormBorderStyle { bsNone, bsSingle };

class MINIATURAS_PLATFORM_EXPORT TScrollBox : public TWinControl {
public:
    // A 185 x 41 box with a sunken single border, in its parent's colour, both bars enabled at 0.
    explicit TScrollBox(TComponent* AOwner);
    // Frees every child control, the last first.
    ~TScrollBox() override;

    TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
    TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
    // Setting redraws the border and lays the bars out anew.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // The area inside the border, less the bars on screen.
    TRect ClientRect() const override;
    // Reads "BorderStyle" (any ident but "bsNone" gives bsSingle) from a stored layout.
    bool ReadProperty(const String& Name, TReader& Reader) override;
    // "HorzScrollBar" and "VertScrollBar", whose properties a stored layout gives.
    TPersistent* PropertyObject(const String& Name) override;

    // Recomputes the ranges from the children, shows or hides the bars and pulls each position back inside
    // its range (moving the children); nothing while scrolling or being destroyed.
    void UpdateScrollBars();

    // While one lives, children added, moved or scrolled get or give up their widgets only when the
    // last ends: a child added at the origin and then placed far from sight never makes one.
    class TPlacing {
    public:
        explicit TPlacing(TScrollBox* Box);
        ~TPlacing();
        TPlacing(const TPlacing&) = delete;
        TPlacing& operator=(const TPlacing&) = delete;

    private:
        TScrollBox* FBox;
    };

protected:
    void WMSize(TMessage& Message) override;
    void ChildBoundsChanged(TControl* child) override;
    TPoint ChildWidgetOrigin() const override;
    bool WantsChildWidget(const TControl* child) const override;
    void WidgetReleased() override;
    // After the children followed a change of position.
    virtual void ScrollChanged() { }

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    friend class TControlScrollBar;
    // After a change of position: the children follow it.
    void Scrolled();
    void LayOutFrame();
    // Keeps the widgets of the children near the client area, and only those, in the content
    // widget.
    void RefreshDocking();
    // Whether docking waits for placings to end: then Child's is due when they do, or without a
    // child every child's, as the area near sight moved.
    bool DockingDeferred(TControl* Child) const;
    // Child's widget docked when it is near sight, else not.
    void Redock(TControl* Child);
    // Moves the content widget to the position, placing its origin anew when the children shown
    // would stand beyond where a widget can reach.
    void PlaceContent();

    std::unique_ptr<TControlScrollBar> FHorzScrollBar;
    std::unique_ptr<TControlScrollBar> FVertScrollBar;
    TFormBorderStyle FBorderStyle = bsSingle;
    bool FScrolling = false;
    std::unique_ptr<Private> FD;
};

enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };

class MINIATURAS_PLATFORM_EXPORT TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Value);
    void Show();
    void Close();
    TRect ClientRect() const override;
    // Aligns the children, then keeps the window at least as large as its layout needs, also
    // when the user drags its border.
    void AlignControls() override;
    bool ReadProperty(const String& Name, TReader& Reader) override;

    TNotifyEvent OnShow;

protected:
    virtual void DoShow();
    void TextChanged() override;
    // Reads the form's stored layout (its components, settings and event bindings).
    void ReadLayout(const String& LayoutText);

private:
    TPosition FPosition = poDesigned;
    TWinControl* FActiveControl = nullptr;
    bool FShown = false;
    friend struct FormEvents;
};

class MINIATURAS_PLATFORM_EXPORT TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Starts the platform (the native application object) when it is not running yet, speaking
    // the system's language.
    void Initialize();
    // The language of the platform's own texts and of Qt's dialogs: that of the locale named (as
    // "es_ES"), or of the system's locale when the name is empty. Untranslated texts stay English.
    void LoadTranslations(const String& LocaleName);
    const String& Title() const { return FTitle; }
    void SetTitle(const String& Value) { FTitle = Value; }
    template <typename T> void CreateForm(T*& Reference)
    {
        Reference = new T(this);
        if (!FMainForm)
            FMainForm = Reference;
    }
    TForm* MainForm() const { return FMainForm; }
    // Shows the main form and dispatches events until it closes.
    void Run();
    // The program file's full path.
    String ExeName() const;
    // Handles events waiting in the queue, then returns.
    void ProcessMessages();

    // The default handler: an error box with the message, captioned with the title.
    void HandleException(TObject* Sender);
    // Inside a TBoxesLater the box waits until the event loop is back; a message already waiting
    // is not shown twice.
    void ShowException(const std::exception& E);

    // While one lives, error boxes wait: a modal loop run in the middle of a paint (or of a
    // layout, or of a drop the file manager waits on) would leave the window half drawn behind
    // the box. They are shown, in order, once the event loop takes its next turn.
    class TBoxesLater {
    public:
        TBoxesLater();
        ~TBoxesLater();
        TBoxesLater(const TBoxesLater&) = delete;
        TBoxesLater& operator=(const TBoxesLater&) = delete;
    };

    // Runs f; an exception escaping it goes to HandleException.
    template <typename F> void Guard(TObject* Sender, F&& f) noexcept
    {
        try {
            f();
        } catch (...) {
            HandleException(Sender);
        }
    }

    std::function<void(TObject* Sender, const std::exception& E)> OnException;

private:
    struct TErrorBox {
        String Text;
        String Details;
    };
    void ShowErrorBox(const TErrorBox& Box);
    void ShowWaitingBoxes();
    void ShowWaitingBoxesSoon(int Milliseconds);

    String FTitle;
    TForm* FMainForm = nullptr;
    int FBoxesLater = 0;
    std::vector<TErrorBox> FWaitingBoxes;
    bool FShowingWaiting = false;
};

extern MINIATURAS_PLATFORM_EXPORT TApplication* Application;

// Program start: keeps the command line for the native application object.
MINIATURAS_PLATFORM_EXPORT void SetCommandLine(int argc, char** argv);

} // namespace platform
