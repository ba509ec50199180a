/*
 * Runs a Qt timer behind a component. Enabled and Interval, whether set by code or read from a
 * stored layout, go through UpdateTimer, which stops the Qt timer and starts it again if both
 * allow it. A timeout then travels through Application->Guard to Timer, which calls OnTimer when
 * one is set.
 */
#include "ExtCtrls.h"

#include "Forms.h"
#include "Streaming.h"
#include "Translation_p.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace platform {

struct TTimer::Private {
    QTimer timer;
};

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner)
    , FD(std::make_unique<Private>())
{
    QObject::connect(
        &FD->timer, &QTimer::timeout, &FD->timer, [this] { Application->Guard(this, [this] { Timer(); }); });
    UpdateTimer(FEnabled, FInterval);
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    // The field changes only after UpdateTimer returns, so a start that throws leaves FEnabled at
    // its old value.
    UpdateTimer(Value, FInterval);
    FEnabled = Value;
}

void TTimer::SetInterval(Cardinal Value)
{
    if (FInterval == Value)
        return;
    UpdateTimer(FEnabled, Value);
    FInterval = Value;
}

void TTimer::UpdateTimer(bool Enabled, Cardinal Interval)
{
    FD->timer.stop();
    if (!Enabled || Interval == 0)
        return;
    // An Interval above INT_MAX, such as 3000000000, would not fit an int, so it is cut to
    // 2147483647.
    FD->timer.start(static_cast<int>(std::min<Cardinal>(Interval, INT_MAX)));
    // A timer Qt refused has no id of its own, although Qt may call it active.
    if (FD->timer.timerId() <= 0) {
        FD->timer.stop();
        throw EOutOfResources(TranslatedText("Application", "Not enough timers available"));
    }
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

bool TTimer::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Enabled")
        SetEnabled(Reader.ReadBoolean());
    else if (Name == "Interval")
        SetInterval(static_cast<Cardinal>(std::max(0, Reader.ReadInteger())));
    else if (Name == "OnTimer")
        OnTimer = Reader.ReadEvent<TNotifyEvent>();
    else
        return TComponent::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
