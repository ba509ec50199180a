// Hands the native widgets' events to their controls, each through the application's guard.
#include "Controls.h"

#include "BackingImage_p.h"
#include "ControlEvents_p.h"
#include "Forms.h"
#include "ShellDrops_p.h"

#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

ControlEvents* ControlEvents::Instance()
{
    static ControlEvents* instance = new ControlEvents();
    return instance;
}

namespace {

TControl* g_pressed = nullptr;

void PaintEvent(TControl* control, QWidget* widget, QPaintEvent* event)
{
    const QRect r = event->rect();
    const TRect clip = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    if (auto* custom = dynamic_cast<TCustomControl*>(control))
        Application->Guard(control, [&] { custom->PaintWindow(clip); });
    else if (auto* graphic = dynamic_cast<TGraphicControl*>(control))
        Application->Guard(control, [&] { graphic->PaintWindow(clip); });
    const QImage& image = BackingImageOf(control);
    if (!image.isNull()) {
        QPainter p(widget);
        p.setClipRect(r);
        p.drawImage(QPoint(0, 0), image);
    }
}

TShiftState ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? ssShift : 0u) | (modifiers & Qt::AltModifier ? ssAlt : 0u)
        | (modifiers & Qt::ControlModifier ? ssCtrl : 0u);
}

Word VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

// A control with no parent of ours lives in a host program's widget, whose layouts size it:
// it takes that size as its own, as if it had been given it.
void FollowHostSize(TControl* control, const QSize& size)
{
    if (control->Parent() || dynamic_cast<TForm*>(control)
        || (size.width() == control->Width() && size.height() == control->Height()))
        return;
    Application->Guard(control, [control, size] {
        control->SetBounds(control->Left(), control->Top(), size.width(), size.height());
    });
}

} // namespace

bool ControlEvents::KeyPressEvent(TWinControl* control, QKeyEvent* event)
{
    Word key = VirtualKey(event->key());
    if (key == 0)
        return false;
    Application->Guard(control, [&] { control->KeyDown(key, ShiftState(event->modifiers())); });
    if (key != 0)
        return false;
    event->accept();
    return true;
}

bool ControlEvents::WheelEvent(TControl* control, QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // A vertical wheel and a horizontal one turn alike.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    const TShiftState shift = ShiftState(event->modifiers());
    const QPoint global = event->globalPosition().toPoint();
    // A turn from the window system reaches the widget under the pointer and then, while
    // unhandled, its parents' widgets; one sent from code reaches only its receiver, so it goes
    // on to the parents here.
    bool handled = false;
    for (TControl* c = control; c && !handled; c = event->spontaneous() ? nullptr : c->Parent())
        if (auto* windowed = dynamic_cast<TWinControl*>(c))
            Application->Guard(c, [&] {
                handled = windowed->DoMouseWheel(shift, delta, { global.x(), global.y() });
            });
    if (handled)
        event->accept();
    return handled;
}

namespace {
// The widgets whose events are being handed to their controls, innermost last.
std::vector<const QWidget*> g_handling;
} // namespace

bool ControlEvents::IsHandling(const QWidget* widget)
{
    return std::find(g_handling.begin(), g_handling.end(), widget) != g_handling.end();
}

namespace {
// The events a control takes a part in; the many others a widget gets (showing, moving,
// polishing) are let through without looking for its control.
bool ForControl(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Resize:
        return true;
    default:
        return false;
    }
}

// Events in whose middle a modal loop must not run: a paint or a layout would be left half
// done behind the box, and the file manager waits for a drop to end.
bool ShowsErrorsLater(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

bool ControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (!ForControl(event->type()))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QVariant value = widget->property(kControlProperty);
    if (!value.isValid())
        return false;
    auto* control = static_cast<TControl*>(value.value<void*>());
    g_handling.push_back(widget);
    struct Handled {
        ~Handled() { g_handling.pop_back(); }
    } handled;
    std::optional<TApplication::TBoxesLater> boxesLater;
    if (ShowsErrorsLater(event->type()))
        boxesLater.emplace();
    switch (event->type()) {
    case QEvent::Paint:
        if (dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control)) {
            PaintEvent(control, widget, static_cast<QPaintEvent*>(event));
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        // A painted control takes its press, so that a parent does not take the click from it.
        const bool painted
            = dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control);
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            g_pressed = control;
        return painted;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool click = mouse->button() == Qt::LeftButton && g_pressed == control
            && widget->rect().contains(mouse->position().toPoint());
        g_pressed = nullptr;
        if (click && (dynamic_cast<TCustomControl*>(control) || dynamic_cast<TGraphicControl*>(control)))
            Application->Guard(control, [control] { control->Click(); });
        return false;
    }
    case QEvent::KeyPress:
        if (auto* windowed = dynamic_cast<TWinControl*>(control))
            return KeyPressEvent(windowed, static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::Wheel:
        return WheelEvent(control, static_cast<QWheelEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return HandleDragEnterOrMove(control, static_cast<QDragMoveEvent*>(event));
    case QEvent::Drop:
        return HandleDrop(control, static_cast<QDropEvent*>(event));
    case QEvent::Resize:
        FollowHostSize(control, static_cast<QResizeEvent*>(event)->size());
        return false;
    default:
        return false;
    }
}

} // namespace platform
