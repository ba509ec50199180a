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
    UpdateTimer();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value)
{
    if (FInterval == Value)
        return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    FD->timer.stop();
    if (!FEnabled || FInterval == 0)
        return;
    FD->timer.start(static_cast<int>(std::min<Cardinal>(FInterval, INT_MAX)));
    if (!FD->timer.isActive())
        throw EOutOfResources(TranslatedText("Application", "Not enough timers available"));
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
