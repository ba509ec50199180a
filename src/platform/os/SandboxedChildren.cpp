#include "SandboxedChildren_p.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

constexpr int kStartFailed = 127;

// fork() without the C library's handlers, whose locks another thread of the program may hold.
pid_t RawFork(unsigned long flags)
{
    return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, 0, 0, 0, 0));
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = write(fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// The bytes up to end of file, at most `size`; -1 when there were more or the read failed.
ssize_t ReadAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    for (;;) {
        const ssize_t count = read(fd, bytes + got, size - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || (count > 0 && got + static_cast<std::size_t>(count) == size))
            return -1;
        if (count == 0)
            return static_cast<ssize_t>(got);
        got += static_cast<std::size_t>(count);
    }
}

void DefaultSignals(int ignored)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action { };
        action.sa_handler = signal == ignored ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor from `from` on but the two kept: the program's, whoever opened them,
// and those of the pipes meant for the other process.
void CloseAllBut(unsigned from, int first, int second)
{
    const auto low = static_cast<unsigned>(std::min(first, second));
    const auto high = static_cast<unsigned>(std::max(first, second));
    if (low > from)
        close_range(from, low - 1, 0);
    if (high > low + 1)
        close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0U, 0);
}

[[noreturn]] void FailStart(int execErrorFd)
{
    const int error = errno;
    WriteAll(execErrorFd, &error, sizeof error);
    _exit(kStartFailed);
}

[[noreturn]] void RunHelper(const HelperSetup& setup)
{
    DefaultSignals(0);
    if (dup2(setup.stdinFd, STDIN_FILENO) < 0 || dup2(setup.stdoutFd, STDOUT_FILENO) < 0
        || dup2(setup.stderrFd, STDERR_FILENO) < 0)
        FailStart(setup.execErrorFd);
    CloseAllBut(STDERR_FILENO + 1, setup.execErrorFd, setup.filterFd);

    sock_filter instructions[BPF_MAXINSNS];
    const ssize_t filterBytes = ReadAll(setup.filterFd, instructions, sizeof instructions);
    close(setup.filterFd);
    if (filterBytes <= 0 || filterBytes % static_cast<ssize_t>(sizeof(sock_filter)) != 0) {
        errno = EPROTO;
        FailStart(setup.execErrorFd);
    }
    const sock_fprog filter { static_cast<unsigned short>(filterBytes / sizeof(sock_filter)), instructions };

    const rlimit noCore { 0, 0 };
    if (chdir("/") != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_CPU, &setup.cpu) != 0
        || (setup.limitAddressSpace && setrlimit(RLIMIT_AS, &setup.addressSpace) != 0)
        || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        FailStart(setup.execErrorFd);
    execve(setup.program, setup.argv, setup.envp);
    FailStart(setup.execErrorFd);
}

// Kills and reaps the subreaper's children until none is left: each one's own children come to
// it as their parents die.
void EndChildren()
{
    for (;;) {
        const int list = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
        if (list < 0)
            return;
        char text[4096];
        const ssize_t length = read(list, text, sizeof text);
        close(list);
        // Zombies are listed too, so an empty list leaves none to reap.
        if (length <= 0)
            return;
        pid_t pid = 0;
        for (ssize_t at = 0; at < length; ++at) {
            if (text[at] >= '0' && text[at] <= '9') {
                pid = pid * 10 + (text[at] - '0');
            } else if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = 0;
            }
        }
    }
}

// Waits for the helper to end, or kills it when the stop pipe becomes readable.
int AwaitHelper(pid_t helper, int stopFd)
{
    const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
    pollfd watched[2] = { { exitWatch, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
    while (exitWatch >= 0 && poll(watched, 2, -1) <= 0) { }
    if (exitWatch < 0 || watched[1].revents)
        kill(helper, SIGKILL);
    int status = 0;
    while (waitpid(helper, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

} // namespace

pid_t StartOverseer(bool& inNamespaces)
{
    inNamespaces = true;
    const pid_t pid = RawFork(CLONE_NEWUSER | CLONE_NEWPID);
    if (pid >= 0 || (errno != EPERM && errno != EINVAL && errno != ENOSPC && errno != EUSERS))
        return pid;
    inNamespaces = false;
    return RawFork(0);
}

void RunOverseer(const OverseerSetup& overseer, const HelperSetup& helperSetup)
{
    // Nothing of the program's handlers runs here, and a vanished program is no reason to die.
    DefaultSignals(SIGPIPE);
    setpgid(0, 0);
    if (overseer.subreaper && prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        _exit(kStartFailed);
    const pid_t helper = RawFork(0);
    if (helper < 0)
        _exit(kStartFailed);
    if (helper == 0)
        RunHelper(helperSetup);
    CloseAllBut(0, overseer.reportFd, overseer.stopFd);
    if (!WriteAll(overseer.reportFd, &helper, sizeof helper))
        kill(helper, SIGKILL);
    const int status = AwaitHelper(helper, overseer.stopFd);
    // In namespaces the kernel ends the rest when the overseer exits.
    if (overseer.subreaper)
        EndChildren();
    WriteAll(overseer.reportFd, &status, sizeof status);
    _exit(0);
}

} // namespace platform
