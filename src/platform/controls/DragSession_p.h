#pragma once
// Automatic drags of controls (DragMode dmAutomatic), in the classic style: the left button goes
// down on the source and, once the mouse has moved a few pixels, each control under the mouse is
// asked DragOver; releasing the button over one that accepts runs its DragDrop. Coordinates are
// in the client area of the control under the mouse.

class QWidget;

namespace platform {

class TControl;

// Watches widget (the control's widget or the part that takes its mouse presses, such as a list's
// viewport) for presses that start a drag of control while its DragMode is dmAutomatic.
void WatchAutoDrag(TControl* control, QWidget* widget);
// The widget in whose coordinates the control's client area lies: where its children and drops go.
QWidget* ClientWidgetOf(TControl* control);

} // namespace platform
