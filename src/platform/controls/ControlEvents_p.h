#pragma once
// Forwards the native widgets' events to their controls, each through the application's guard.

#include <QObject>

class QKeyEvent;
class QWheelEvent;
class QWidget;

namespace platform {

class TControl;
class TWinControl;

// The widget property that holds the widget's control.
inline constexpr const char* kControlProperty = "platformControl";

class ControlEvents : public QObject {
public:
    static ControlEvents* Instance();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether one of the widget's events is being handed to its control just now.
    static bool IsHandling(const QWidget* widget);

private:
    static bool KeyPressEvent(TWinControl* control, QKeyEvent* event);
    static bool WheelEvent(TControl* control, QWheelEvent* event);
};

} // namespace platform
