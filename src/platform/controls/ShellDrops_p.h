#pragma once
// Turns the native drag-and-drop of file URLs into WM_DROPFILES for registered windows.

class QDropEvent;
class QDragMoveEvent;

namespace platform {

class TControl;

// True when the event was for a registered window and has been handled.
bool HandleDragEnterOrMove(TControl* control, QDragMoveEvent* event);
bool HandleDrop(TControl* control, QDropEvent* event);

} // namespace platform
