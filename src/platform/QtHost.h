#pragma once
// The one bridge from this library's controls to the widgets of a Qt program that hosts them.

class QWidget;

namespace platform {

class TControl;

// The Qt widget that shows the control; a host program puts it in its own layouts. The control
// keeps owning it.
QWidget* NativeWidget(TControl* Control);

} // namespace platform
