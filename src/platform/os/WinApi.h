#pragma once
// The operating-system services the strip and the window use: debug output and system metrics.

#include "PlatformExport.h"

#include "System.h"

namespace platform {

class TWinControl;
// A window handle names a windowed control.
using HWND = TWinControl*;

// One trace line to the debugger output: a logging category ("miniaturas.trace") that is silent
// unless enabled with Qt's logging rules, e.g. QT_LOGGING_RULES="miniaturas.trace.debug=true".
MINIATURAS_PLATFORM_EXPORT void OutputDebugString(const String& OutputString);
// Whether a trace line goes anywhere (the category is enabled, or a sink is installed), so that a
// caller on a busy path makes none for nobody.
MINIATURAS_PLATFORM_EXPORT bool DebugOutputWanted();

constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
MINIATURAS_PLATFORM_EXPORT int GetSystemMetrics(int Index);

} // namespace platform
