#include "SandboxedProcess_p.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kMaxErrorOutputBytes = 4096;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
public:
    // Keeps the descriptor clear of 0..2, so the child's dup2 calls never overwrite each other
    // even in a process that runs with its standard streams closed.
    explicit FileDescriptor(int fd)
        : FFd(fd)
    {
        if (FFd >= 0 && FFd <= STDERR_FILENO) {
            const int moved = fcntl(FFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            close(FFd);
            FFd = moved;
        }
        if (FFd < 0)
            ThrowErrno("cannot create a descriptor");
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : FFd(std::exchange(other.FFd, -1))
    {
    }
    ~FileDescriptor() { Close(); }

    int Get() const { return FFd; }
    void Close()
    {
        if (FFd >= 0)
            close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe MakePipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        ThrowErrno("cannot create a pipe");
    return { FileDescriptor(fds[0]), FileDescriptor(fds[1]) };
}

// The input goes in through a memory file rather than a pipe: the child reads it at its own
// pace, and we can neither block on a full pipe nor take a SIGPIPE from a child that died.
FileDescriptor MakeInputFile(std::string_view input)
{
    int fd = memfd_create("helper-input", MFD_CLOEXEC);
    if (fd < 0)
        ThrowErrno("cannot create the input file");
    FileDescriptor file(fd);
    while (!input.empty()) {
        const ssize_t count = write(file.Get(), input.data(), input.size());
        if (count >= 0)
            input.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR)
            ThrowErrno("cannot write the input file");
    }
    if (lseek(file.Get(), 0, SEEK_SET) != 0)
        ThrowErrno("cannot rewind the input file");
    return file;
}

// Everything the child uses is prepared before fork(): in a multithreaded process the child
// may only make async-signal-safe calls until it execs.
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    int execErrorFd;
    rlimit cpu;
    rlimit addressSpace;
    bool limitAddressSpace;
};

[[noreturn]] void RunChild(const ChildSetup& setup)
{
    setpgid(0, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    struct sigaction defaultAction { };
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, nullptr);
    sigaction(SIGXCPU, &defaultAction, nullptr);

    if (dup2(setup.stdinFd, STDIN_FILENO) < 0 || dup2(setup.stdoutFd, STDOUT_FILENO) < 0
        || dup2(setup.stderrFd, STDERR_FILENO) < 0)
        _exit(127);
    // Descriptors other threads opened without O_CLOEXEC must not leak into the helper.
    close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);

    const rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_CPU, &setup.cpu);
    if (setup.limitAddressSpace)
        setrlimit(RLIMIT_AS, &setup.addressSpace);

    execve(setup.program, setup.argv, setup.envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(setup.execErrorFd, &error, sizeof error);
    _exit(127);
}

// Owns the started child: whatever happens, its group is killed and it is reaped.
class Child {
public:
    explicit Child(pid_t pid)
        : FPid(pid)
    {
    }
    ~Child()
    {
        if (!FReaped) {
            KillGroup();
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void KillGroup() const
    {
        if (kill(-FPid, SIGKILL) != 0)
            kill(FPid, SIGKILL);
    }

    // The wait status, or -1 when it cannot be had (SIGCHLD ignored by the program).
    int Reap()
    {
        int status = 0;
        pid_t result;
        do
            result = waitpid(FPid, &status, 0);
        while (result < 0 && errno == EINTR);
        FReaped = true;
        return result == FPid ? status : -1;
    }

private:
    pid_t FPid;
    bool FReaped = false;
};

// Blocks until the child has exec'd (the report pipe closes) or failed to (it sends errno).
int ReadExecError(int fd)
{
    int error = 0;
    ssize_t count;
    do
        count = read(fd, &error, sizeof error);
    while (count < 0 && errno == EINTR);
    return count == sizeof error ? error : 0;
}

enum class Drain { Open, Closed, Full };

// Reads what is available now; `limit` bounds what is kept, `stopWhenFull` what is accepted.
Drain ReadAvailable(int fd, std::string& into, std::size_t limit, bool stopWhenFull)
{
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count == 0)
            return Drain::Closed;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? Drain::Open : Drain::Closed;
        }
        const auto size = static_cast<std::size_t>(count);
        if (into.size() + size > limit) {
            if (stopWhenFull)
                return Drain::Full;
            into.append(buffer.data(), limit - into.size());
        } else {
            into.append(buffer.data(), size);
        }
    }
}

// glibc 2.36 declares pidfd_open() without C linkage, so the call goes to the kernel directly.
int OpenPidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        ThrowErrno("cannot configure a pipe");
}

} // namespace

ProcessResult RunSandboxed(const std::string& program, const std::vector<std::string>& arguments,
    std::string_view input, const ProcessLimits& limits)
{
    FileDescriptor inputFile = MakeInputFile(input);
    Pipe output = MakePipe();
    Pipe errorOutput = MakePipe();
    Pipe execReport = MakePipe();

    std::vector<std::string> argumentStorage { program };
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const ChildSetup setup {
        program.c_str(),
        argv.data(),
        environ,
        inputFile.Get(),
        output.writeEnd.Get(),
        errorOutput.writeEnd.Get(),
        execReport.writeEnd.Get(),
        rlimit { limits.cpuSeconds, limits.cpuSeconds + 1 },
        rlimit { limits.addressSpaceBytes, limits.addressSpaceBytes },
        limits.addressSpaceBytes != 0,
    };
    const auto deadline = std::chrono::steady_clock::now() + limits.wallClock;

    const pid_t pid = fork();
    if (pid < 0)
        ThrowErrno("cannot start " + program);
    if (pid == 0)
        RunChild(setup);

    Child child(pid);
    inputFile.Close();
    output.writeEnd.Close();
    errorOutput.writeEnd.Close();
    execReport.writeEnd.Close();
    if (const int execError = ReadExecError(execReport.readEnd.Get()))
        throw std::system_error(execError, std::generic_category(), "cannot start " + program);

    const int exitWatch = OpenPidFd(pid);
    if (exitWatch < 0)
        ThrowErrno("cannot watch " + program);
    const FileDescriptor exitWatchOwner(exitWatch);
    SetNonBlocking(output.readEnd.Get());
    SetNonBlocking(errorOutput.readEnd.Get());

    ProcessResult result;
    // Closed streams and the exited child drop out of the poll set (a negative fd is ignored).
    std::array<pollfd, 3> watched { { { output.readEnd.Get(), POLLIN, 0 },
        { errorOutput.readEnd.Get(), POLLIN, 0 }, { exitWatchOwner.Get(), POLLIN, 0 } } };
    bool stopped = false;
    while (!stopped && (watched[0].fd >= 0 || watched[1].fd >= 0 || watched[2].fd >= 0)) {
        const auto remaining
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            result.ending = ProcessResult::Ending::TimedOut;
            break;
        }
        const int ready = poll(watched.data(), watched.size(), static_cast<int>(remaining.count()));
        if (ready < 0 && errno != EINTR)
            ThrowErrno("cannot wait for " + program);
        if (ready <= 0)
            continue;
        if (watched[0].revents) {
            const Drain drain = ReadAvailable(watched[0].fd, result.output, limits.maxOutputBytes, true);
            if (drain == Drain::Full) {
                result.ending = ProcessResult::Ending::OutputTooLarge;
                stopped = true;
            } else if (drain == Drain::Closed) {
                watched[0].fd = -1;
            }
        }
        if (watched[1].revents
            && ReadAvailable(watched[1].fd, result.errorOutput, kMaxErrorOutputBytes, false) == Drain::Closed)
            watched[1].fd = -1;
        if (watched[2].revents)
            watched[2].fd = -1;
    }

    // Nothing the helper started outlives the call.
    child.KillGroup();
    const int status = child.Reap();
    if (result.ending != ProcessResult::Ending::Exited)
        return result;
    if (status < 0)
        throw std::system_error(ECHILD, std::generic_category(), "cannot collect " + program);
    if (WIFSIGNALED(status)) {
        result.ending = ProcessResult::Ending::Signaled;
        result.signal = WTERMSIG(status);
    } else {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
