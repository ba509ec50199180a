/*
 * Runs drags of controls with the left mouse button. An event filter on each watched widget arms
 * the single session on a press; the session then filters the events of the whole application
 * until the button goes up, Escape ends a started drag or the source widget is gone. Moves past
 * the threshold keep one current target, which is asked on entering, moving and leaving. The
 * release makes a last move and drops only on a target that accepted. Each of these ends goes
 * through End, which removes the filter and clears the shared state for the next press.
 */
#include "DragSession_p.h"

#include "Forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

QWidget* ClientWidgetOf(TControl* control)
{
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        return windowed->ClientWidget();
    return control->Widget();
}

namespace {

// How far the mouse moves with the button down before a press becomes a drag.
constexpr int kDragThreshold = 5;

// The one drag under way: armed by a press, started once the mouse has moved far enough. While it
// is armed, the mouse's moves belong to the drag, so the source (a list) does not also select rows.
class DragSession : public QObject {
public:
    // Created at the first press that arms a drag and never deleted, so no static destructor
    // touches a Qt object at program exit.
    static DragSession& Instance()
    {
        static auto* session = new DragSession();
        return *session;
    }

    void Arm(TControl* source, QPoint globalPos)
    {
        // A press that comes while a source is armed is ignored, so the first source and start
        // point stand.
        if (FSourceWidget)
            return;
        FSource = source;
        FSourceWidget = source->Widget();
        FStart = globalPos;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Mouse events pass the window first, then the widget: take each once.
        if (!watched->isWidgetType())
            return false;
        // The QPointer turns null when the source widget is deleted in mid-drag. FSource may
        // dangle by then, so the session ends before anything uses it.
        if (!FSourceWidget) {
            End();
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                End();
                return false;
            }
            const QPoint global = mouse->globalPosition().toPoint();
            // The distance is |dx| + |dy|: a move by (3, 1) gives 4 and is only swallowed, one by
            // (3, 2) gives 5 and starts the drag. Once started, coming back near the start point
            // does not undo it.
            if (!FStarted && (global - FStart).manhattanLength() < kDragThreshold)
                return true;
            if (!FStarted) {
                FStarted = true;
                QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
            }
            Move(global);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            if (FStarted)
                Drop(mouse->globalPosition().toPoint());
            // The release is passed on, so the source widget that saw the press also sees the
            // button go up.
            End();
            return false;
        }
        case QEvent::KeyPress:
            if (FStarted && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Leave();
                End();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    TControl* ControlAt(QPoint global) const
    {
        QWidget* widget = QApplication::widgetAt(global);
        return widget ? TControl::FromWidget(widget) : nullptr;
    }

    // Looked up from the guarded widget each time, so a target deleted during the drag gives null
    // instead of a stale pointer.
    TControl* Target() const { return FTargetWidget ? TControl::FromWidget(FTargetWidget) : nullptr; }

    bool Ask(TControl* target, QPoint global, TDragState state)
    {
        const QPoint client = ClientWidgetOf(target)->mapFromGlobal(global);
        // Stays false when DragOver throws: Guard reports the exception and the target counts as
        // refusing.
        bool accept = false;
        Application->Guard(
            target, [&] { accept = target->DragOver(FSource, client.x(), client.y(), state); });
        return accept;
    }

    void Leave()
    {
        if (TControl* previous = Target())
            Ask(previous, FLast, dsDragLeave);
        FTargetWidget = nullptr;
        FAccepted = false;
    }

    void Move(QPoint global)
    {
        TControl* target = ControlAt(global);
        // Must precede the update of FLast, because Leave tells the old target the last point that
        // was over it. It also clears FTargetWidget, which is why null below means the new target
        // is being entered.
        if (target != Target())
            Leave();
        FLast = global;
        if (target) {
            const TDragState state = FTargetWidget ? dsDragMove : dsDragEnter;
            FTargetWidget = target->Widget();
            FAccepted = Ask(target, global, state);
        }
        QGuiApplication::changeOverrideCursor(FAccepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    }

    void Drop(QPoint global)
    {
        Move(global);
        TControl* target = Target();
        // Kept before Leave resets it. The target is thus told dsDragLeave first and gets its
        // DragDrop afterwards.
        const bool accepted = FAccepted;
        Leave();
        // The DragOver handlers just run may have deleted the source, so its widget is checked
        // again.
        if (!target || !accepted || !FSourceWidget)
            return;
        const QPoint client = ClientWidgetOf(target)->mapFromGlobal(global);
        Application->Guard(target, [&] { target->DragDrop(FSource, client.x(), client.y()); });
    }

    void End()
    {
        qApp->removeEventFilter(this);
        // Override cursors form a stack in Qt; this pops the one pushed when the drag started, and
        // an armed press that never moved has pushed none.
        if (FStarted)
            QGuiApplication::restoreOverrideCursor();
        FSource = nullptr;
        FSourceWidget = nullptr;
        FTargetWidget = nullptr;
        FStarted = FAccepted = false;
    }

    TControl* FSource = nullptr;
    QPointer<QWidget> FSourceWidget;
    QPointer<QWidget> FTargetWidget;
    QPoint FStart, FLast;
    bool FStarted = false;
    bool FAccepted = false;
};

// Belongs to the watched widget and goes with it. DragMode is read at each press, so a change
// counts from the next one, and the press itself is never swallowed.
class AutoDragWatcher : public QObject {
public:
    AutoDragWatcher(TControl* control, QWidget* widget)
        : QObject(widget)
        , FControl(control)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || FControl->DragMode() != dmAutomatic)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            DragSession::Instance().Arm(FControl, mouse->globalPosition().toPoint());
        return false;
    }

private:
    TControl* FControl;
};

} // namespace

void WatchAutoDrag(TControl* control, QWidget* widget)
{
    widget->installEventFilter(new AutoDragWatcher(control, widget));
}

} // namespace platform
