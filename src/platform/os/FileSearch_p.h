#pragma once
// For tests: a stand-in for the kernel's opendir that every listing then goes through, as on a
// share that stopped answering. Returns what it replaces; null restores the kernel's.

#include <dirent.h>

namespace platform {

using TBlockingOpenDir = DIR* (*)(const char* Path);
TBlockingOpenDir SetBlockingOpenDir(TBlockingOpenDir OpenDir);

} // namespace platform
