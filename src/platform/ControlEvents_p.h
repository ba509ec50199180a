#pragma once
// Forwards the native widgets' events to their controls, each through the application's guard.

#include <QObject>

namespace platform {

class TControl;

class ControlEvents : public QObject {
public:
    static ControlEvents* Instance();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform
