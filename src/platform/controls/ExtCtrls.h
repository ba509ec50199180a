#pragma once
// Panels, bevels, shapes, the image control and the timer.

#include "PlatformExport.h"

#include "Controls.h"

#include <memory>

namespace platform {

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A container with a 3D edge; its aligned children share the area inside the edge.
class MINIATURAS_PLATFORM_EXPORT TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    // The edge, then the caption in the middle (children drawn over it hide it).
    void Paint() override;
    TRect AdjustClientRect(TRect rect) const override;

private:
    void EdgeChanged();
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A sunken or raised box, frame or line: separators between groups of controls.
class MINIATURAS_PLATFORM_EXPORT TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

enum TShapeType { stRectangle, stSquare };

// A rectangle (or square) outlined with Pen and filled with Brush; call Invalidate after changing them.
class MINIATURAS_PLATFORM_EXPORT TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;

    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);
    TPen* Pen() const { return FPen.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void Paint() override;

private:
    TShapeType FShape = stRectangle;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
};

// Shows a picture; it repaints whenever the picture changes.
class MINIATURAS_PLATFORM_EXPORT TImage : public TGraphicControl {
public:
    // A 105 x 105 control at 0, 0 with an empty picture, drawn at its own size at the top-left corner.
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    // The image's own picture: assign into it to show a copy; its OnChange belongs to the image.
    TPicture* Picture() const { return FPicture.get(); }
    // Stretch scales the picture to the client area; Proportional keeps its aspect, scaling down a picture
    // that does not fit (and up as well with Stretch); Center centres it, else it stands at the top-left
    // corner. Each setter repaints.
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    // A transparent bitmap leaves out the pixels of its bottom-left pixel's colour; other graphics draw
    // whole.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Where the picture is drawn, in client coordinates.
    TRect DestRect() const;
    // Reads "Stretch", "Proportional", "Center" and "Transparent" from a stored layout.
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void Paint() override;

private:
    void DrawTransparent(TGraphic* graphic, const TRect& dest);
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false;
    bool FProportional = false;
    bool FCenter = false;
    bool FTransparent = false;
};

// Runs OnTimer every Interval milliseconds while Enabled. Ticks are events of the GUI loop; an
// exception in a tick goes to the application's handler and the timer goes on.
class MINIATURAS_PLATFORM_EXPORT TTimer : public TComponent {
public:
    // Starts enabled at 1000 ms without OnTimer, ticking once the event loop runs; EOutOfResources as
    // below when the native timer cannot start.
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    // Only a change starts the countdown anew; an interval of 0 gives no ticks. A change raises
    // EOutOfResources "Not enough timers available" when the native timer cannot start, and the value
    // stays as it was.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    Cardinal Interval() const { return FInterval; }
    void SetInterval(Cardinal Value);
    // Reads "Enabled", "Interval" (a negative one as 0) and "OnTimer" from a stored layout.
    bool ReadProperty(const String& Name, TReader& Reader) override;

    // Raised on each tick with the timer as Sender.
    TNotifyEvent OnTimer;

protected:
    // One tick: raises OnTimer.
    virtual void Timer();

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    // Runs the native timer as these settings ask; raises EOutOfResources when it cannot start.
    void UpdateTimer(bool Enabled, Cardinal Interval);
    std::unique_ptr<Private> FD;
    bool FEnabled = true;
    Cardinal FInterval = 1000;
};

} // namespace platform
