#pragma once
// The system calls a sandboxed helper may make: read what it may already read, compute, write
// to the descriptors it was given, start processes of its own (they end with it) and exit. It
// cannot create, change or remove files, open sockets, trace, signal other processes, or leave
// its namespaces. Anything else fails with EPERM.

#include <linux/filter.h>
#include <sys/types.h>

#include <vector>

namespace platform {

// The filter for a helper whose process id, as the helper sees it, is `helper`: the only
// process it may signal. Built before the helper starts (it allocates); installing it takes a
// system call only. Throws std::system_error when libseccomp cannot build it.
std::vector<sock_filter> HelperSystemCallFilter(pid_t helper);

} // namespace platform
