#pragma once
// The track bar and the status bar.

#include "PlatformExport.h"

#include "Controls.h"

#include <memory>

namespace platform {

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

// A slider over Min .. Max. OnChange runs whenever Position changes: moved by the user, written by
// code, or pulled inside a new range.
class MINIATURAS_PLATFORM_EXPORT TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    ~TTrackBar() override;

    int Min() const { return FMin; }
    // A minimum above the maximum takes the maximum along, and the other way round.
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    // Clamped to Min .. Max.
    void SetPosition(int Value);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int LineSize() const { return FLineSize; }
    void SetLineSize(int Value);
    // A tick every Frequency positions.
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    TTickStyle TickStyle() const { return FTickStyle; }
    void SetTickStyle(TTickStyle Value);
    TTickMark TickMarks() const { return FTickMarks; }
    void SetTickMarks(TTickMark Value);
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation Value);
    // The selected range is kept for stored layouts; the native slider does not draw it.
    int SelStart() const { return FSelStart; }
    void SetSelStart(int Value) { FSelStart = Value; }
    int SelEnd() const { return FSelEnd; }
    void SetSelEnd(int Value) { FSelEnd = Value; }
    bool ReadProperty(const String& Name, TReader& Reader) override;

    TNotifyEvent OnChange;

protected:
    virtual void Changed();

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    void SetParams(int position, int min, int max);
    void ShowTicks();
    std::unique_ptr<Private> FD;
    int FMin = 0, FMax = 10, FPosition = 0;
    int FPageSize = 2, FLineSize = 1, FFrequency = 1;
    TTickStyle FTickStyle = tsAuto;
    TTickMark FTickMarks = tmBottomRight;
    TTrackBarOrientation FOrientation = trHorizontal;
    int FSelStart = 0, FSelEnd = 0;
};

// A bar along the bottom of a form. With SimplePanel it shows SimpleText in one sunken panel.
// A click anywhere on it runs OnClick.
class MINIATURAS_PLATFORM_EXPORT TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* AOwner);

    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    const String& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const String& Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void Paint() override;

private:
    bool FSimplePanel = false;
    String FSimpleText;
};

} // namespace platform
