#pragma once
// Screen readers' view of the controls: installed once, before the first widget is shown.

class QAccessibleEvent;

namespace platform {

// Teaches Qt's accessibility the lists that controls draw themselves; later calls do nothing.
void InstallAccessibility();

// Also hands every event raised about a list's items to Sink on its way to Qt, which passes
// events on only while a platform bridge is active (never offscreen); nil stops it.
using TAccessibleEventSink = void (*)(const QAccessibleEvent& Event);
void SetAccessibleEventSink(TAccessibleEventSink Sink);

} // namespace platform
