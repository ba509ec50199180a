#pragma once
// The shell services' own side: drop handles made from paths, and where ShellExecute goes.

#include "ShellApi.h"

#include <functional>
#include <vector>

namespace platform {

// A drop handle for these paths, as a drop from the file manager gives.
HDROP NewDropHandle(std::vector<String> Paths);
// How many drop handles are alive (each must be released exactly once).
int LiveDropHandles();

// Tests see what ShellExecute would open instead of opening it; returns the hook it replaces.
using TShellExecuteHook = std::function<void(const String& Operation, const String& File)>;
TShellExecuteHook SetShellExecuteHook(TShellExecuteHook Hook);

} // namespace platform
