#include "Progress_p.h"

#include "Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// What a modal window keeps from the windows behind it.
bool IsUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The window manager's close button; a close from code goes through.
        return event->spontaneous();
    default:
        return false;
    }
}

TLongOperationClock& InstalledClock()
{
    static TLongOperationClock clock;
    return clock;
}

} // namespace

// Refuses user input to the windows behind the progress dialog, for the whole operation.
struct TLongOperation::Private : QObject {
    QPointer<QWidget> allowed;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsUserInput(event) || Allows(receiver))
            return false;
        event->ignore();
        return true;
    }

    // The progress dialog, and a modal box that an event opened meanwhile: it must be answered.
    bool Allows(const QObject* receiver) const
    {
        for (const QWidget* window : { allowed.data(), QApplication::activeModalWidget() }) {
            if (window == nullptr)
                continue;
            if (receiver->isWidgetType()
                && static_cast<const QWidget*>(receiver)->window() == window->window())
                return true;
            if (receiver->isWindowType() && receiver == window->window()->windowHandle())
                return true;
        }
        return false;
    }
};

TLongOperation::TLongOperation(bool ShowDialog, TProgressRequest Request)
    : FShowDialog(ShowDialog)
    , FRequest(std::move(Request))
    , FStart(Now())
    , FLastTurn(FStart - TurnInterval)
    , FD(std::make_unique<Private>())
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(FD.get());
}

TLongOperation::~TLongOperation()
{
    FDialog.reset();
    if (QCoreApplication::instance() == nullptr)
        return;
    // Input still queued is taken now, while the filter drops it, rather than after.
    FTurning = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FTurning = false;
    QCoreApplication::instance()->removeEventFilter(FD.get());
}

bool TLongOperation::Step(const TProgressState& State)
{
    return Step([&State] { return State; });
}

bool TLongOperation::Step(const std::function<TProgressState()>& State)
{
    // Once cancelled the dialog goes at once; the loop goes on running until the operation ends.
    if (FCancelled)
        FDialog.reset();
    const std::chrono::milliseconds now = Now();
    if (now - FLastTurn >= TurnInterval) {
        FLastTurn = now;
        if (!FDialog && !FCancelled && FShowDialog && now - FStart >= DialogDelay) {
            FDialog = DialogService()->ShowProgress(FRequest);
            if (const auto* native = dynamic_cast<const TNativeProgressDialog*>(FDialog.get()))
                FD->allowed = native->NativeWindow();
        }
        Turn(State());
    }
    return !FCancelled;
}

void TLongOperation::Turn(const TProgressState& State)
{
    FTurning = true;
    if (FDialog)
        FDialog->Update(State);
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    FTurning = false;
    if (FDialog && FDialog->Cancelled())
        FCancelled = true;
}

std::chrono::milliseconds TLongOperation::Now() const
{
    if (const TLongOperationClock& clock = InstalledClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

TLongOperationClock SetLongOperationClock(TLongOperationClock Clock)
{
    std::swap(InstalledClock(), Clock);
    return Clock;
}

} // namespace platform
