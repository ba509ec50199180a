/*
 * Keeps the range, position and tick settings of a slider in its own fields and mirrors them to a
 * QSlider. Min, Max and Position set from code all go through SetParams, while a move by the user
 * arrives through valueChanged. Both paths update FPosition first and then end in Changed, which
 * raises OnChange.
 */
#include "ComCtrls.h"

#include "Forms.h"
#include "LayoutIdents_p.h"

#include <QSlider>

#include <algorithm>

namespace platform {

// The connections object is the receiver of the slider's signal, so freeing this struct also cuts
// the connection.
struct TTrackBar::Private {
    QSlider* slider = new QSlider(Qt::Horizontal);
    QObject connections;
};

TTrackBar::TTrackBar(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>())
{
    QSlider* slider = FD->slider;
    slider->setRange(FMin, FMax);
    slider->setPageStep(FPageSize);
    slider->setSingleStep(FLineSize);
    QObject::connect(slider, &QSlider::valueChanged, &FD->connections, [this](int value) {
        Application->Guard(this, [this, value] {
            if (value == FPosition)
                return;
            FPosition = value;
            Changed();
        });
    });
    AttachWidget(slider);
    ShowTicks();
    SetTabStop(true);
    SetBounds(0, 0, 150, 45);
}

TTrackBar::~TTrackBar()
{
    Destroying();
}

// Needs min <= max, because std::clamp is undefined otherwise; SetMin and SetMax push the other
// end along to keep this. With a range of 0 to 10 and position 8, a new maximum of 5 gives
// position 5 and one OnChange.
void TTrackBar::SetParams(int position, int min, int max)
{
    position = std::clamp(position, min, max);
    const bool moved = position != FPosition;
    FMin = min, FMax = max, FPosition = position;
    {
        // Unblocked, setRange could signal a value forced into the new range before setValue runs,
        // and the handler would store that in-between value in FPosition.
        const QSignalBlocker block(FD->slider);
        FD->slider->setRange(min, max);
        FD->slider->setValue(position);
    }
    // The tick interval can depend on the range, so it is worked out again.
    ShowTicks();
    if (moved)
        Changed();
}

void TTrackBar::SetMin(int Value)
{
    // Range 0 to 10 with a new minimum of 15 becomes 15 to 15.
    SetParams(FPosition, Value, std::max(FMax, Value));
}

void TTrackBar::SetMax(int Value)
{
    SetParams(FPosition, std::min(FMin, Value), Value);
}

void TTrackBar::SetPosition(int Value)
{
    SetParams(Value, FMin, FMax);
}

void TTrackBar::SetPageSize(int Value)
{
    FPageSize = Value;
    FD->slider->setPageStep(Value);
}

void TTrackBar::SetLineSize(int Value)
{
    FLineSize = Value;
    FD->slider->setSingleStep(Value);
}

void TTrackBar::SetFrequency(int Value)
{
    FFrequency = Value;
    ShowTicks();
}

void TTrackBar::SetTickStyle(TTickStyle Value)
{
    FTickStyle = Value;
    ShowTicks();
}

void TTrackBar::SetTickMarks(TTickMark Value)
{
    FTickMarks = Value;
    ShowTicks();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value)
{
    FOrientation = Value;
    FD->slider->setOrientation(Value == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TTrackBar::ShowTicks()
{
    QSlider* slider = FD->slider;
    if (FTickStyle == tsNone) {
        slider->setTickPosition(QSlider::NoTicks);
        return;
    }
    // Qt gives below and right the same value, and above and left too, so one mapping serves both
    // orientations.
    switch (FTickMarks) {
    case tmBottomRight:
        slider->setTickPosition(QSlider::TicksBelow);
        break;
    case tmTopLeft:
        slider->setTickPosition(QSlider::TicksAbove);
        break;
    case tmBoth:
        slider->setTickPosition(QSlider::TicksBothSides);
        break;
    }
    // Manual ticks have no positions of their own here: only the ends are marked.
    slider->setTickInterval(FTickStyle == tsAuto ? std::max(FFrequency, 1) : std::max(FMax - FMin, 1));
}

void TTrackBar::Changed()
{
    // Loading uses the ordinary setters, so without this test reading a stored position would
    // raise OnChange.
    if (OnChange && !IsLoading())
        OnChange(this);
}

bool TTrackBar::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Min")
        SetMin(Reader.ReadInteger());
    else if (Name == "Max")
        SetMax(Reader.ReadInteger());
    else if (Name == "Position")
        SetPosition(Reader.ReadInteger());
    else if (Name == "PageSize")
        SetPageSize(Reader.ReadInteger());
    else if (Name == "LineSize")
        SetLineSize(Reader.ReadInteger());
    else if (Name == "Frequency")
        SetFrequency(Reader.ReadInteger());
    else if (Name == "SelStart")
        SetSelStart(Reader.ReadInteger());
    else if (Name == "SelEnd")
        SetSelEnd(Reader.ReadInteger());
    else if (Name == "TickStyle")
        SetTickStyle(ReadEnumIdent<TTickStyle>(
            Reader, { { "tsNone", tsNone }, { "tsAuto", tsAuto }, { "tsManual", tsManual } }));
    else if (Name == "TickMarks")
        SetTickMarks(ReadEnumIdent<TTickMark>(Reader,
            { { "tmBottomRight", tmBottomRight }, { "tmTopLeft", tmTopLeft }, { "tmBoth", tmBoth } }));
    else if (Name == "Orientation")
        SetOrientation(ReadEnumIdent<TTrackBarOrientation>(
            Reader, { { "trHorizontal", trHorizontal }, { "trVertical", trVertical } }));
    else if (Name == "OnChange")
        OnChange = Reader.ReadEvent<TNotifyEvent>();
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
