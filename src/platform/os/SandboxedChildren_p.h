#pragma once
// The two processes RunSandboxed starts. The overseer runs in new user and PID namespaces when
// the kernel allows them (the helper's tree then dies with it), else as a subreaper; it starts
// the helper, waits for it or for the word to stop, and ends whatever the helper started before
// it reports. The helper confines itself (working folder, limits, no_new_privs, the system call
// filter) and execs the program. Both run between fork and exec of a multithreaded program: they
// make system calls only, on what was prepared before.

#include <linux/filter.h>
#include <sys/resource.h>
#include <sys/types.h>

namespace platform {

struct HelperSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    int execErrorFd; // gets errno when the helper cannot be started
    int filterFd; // the filter's instructions, then end of file
    rlimit cpu;
    rlimit addressSpace;
    bool limitAddressSpace;
};

struct OverseerSetup {
    int reportFd; // gets the helper's pid_t as it sees it, then its wait status
    int stopFd; // readable (end of file) when the helper must be stopped
    bool subreaper; // no namespace holds the helper's tree
};

// The overseer's process: in new namespaces when it can be, else a plain child. Returns the
// process id (0 in the child) and whether the namespaces were made; -1 with errno on failure.
pid_t StartOverseer(bool& inNamespaces);

[[noreturn]] void RunOverseer(const OverseerSetup& overseer, const HelperSetup& helper);

} // namespace platform
