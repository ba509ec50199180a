#pragma once
// Where the debug output goes besides its logging category.

#include "WinApi.h"

#include <functional>

namespace platform {

// Tests read the trace through a sink; returns the sink it replaces (nil for none).
using TDebugSink = std::function<void(const String& Line)>;
TDebugSink SetDebugOutputSink(TDebugSink Sink);

} // namespace platform
