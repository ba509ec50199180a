#pragma once
// Waiting for a strip's thumbnails as a user does: with the event loop running, and whatever the
// intakes failed on shown in the application's error box rather than raised to the waiter.

#include "UPanelMiniaturas.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

inline bool RunUntilThumbnailsReady(miniaturas::TPanelMiniaturas& strip, int timeoutMs = 60'000)
{
    bool ready = false;
    const auto previous = strip.OnThumbnailsReady();
    strip.SetOnThumbnailsReady([&](platform::TObject* sender) {
        ready = true;
        if (previous)
            previous(sender);
    });
    QElapsedTimer clock;
    clock.start();
    while (!ready && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    strip.SetOnThumbnailsReady(previous);
    return ready;
}

} // namespace testsupport
