#include "SandboxedProcess_p.h"

#include "SandboxedChildren_p.h"
#include "SystemCallFilter_p.h"
#include "Translation_p.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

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

// Reads exactly `size` bytes; false at end of file or on an error.
bool ReadExactly(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t count = read(fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Owns the started overseer: whatever happens, the helper is stopped and the overseer reaped
// once it has ended everything the helper started.
class Overseer {
public:
    Overseer(pid_t pid, FileDescriptor stop, FileDescriptor report)
        : FPid(pid)
        , FStop(std::move(stop))
        , FReport(std::move(report))
    {
    }
    ~Overseer()
    {
        if (!FReaped)
            Finish();
    }
    Overseer(const Overseer&) = delete;
    Overseer& operator=(const Overseer&) = delete;

    pid_t Pid() const { return FPid; }

    // The helper's process id as the helper sees it; 0 when it was not started.
    pid_t HelperPid() const
    {
        pid_t helper = 0;
        return ReadExactly(FReport.Get(), &helper, sizeof helper) ? helper : 0;
    }

    void Stop() { FStop.Close(); }

    // The helper's wait status, or -1 when the overseer could not tell it.
    int Finish()
    {
        Stop();
        int overseerStatus = 0;
        pid_t result;
        do
            result = waitpid(FPid, &overseerStatus, 0);
        while (result < 0 && errno == EINTR);
        FReaped = true;
        int status = 0;
        const bool reported = result == FPid && WIFEXITED(overseerStatus) && WEXITSTATUS(overseerStatus) == 0
            && ReadExactly(FReport.Get(), &status, sizeof status);
        return reported ? status : -1;
    }

private:
    pid_t FPid;
    FileDescriptor FStop;
    FileDescriptor FReport;
    bool FReaped = false;
};

void WriteFilter(FileDescriptor to, const std::vector<sock_filter>& filter)
{
    const auto* bytes = reinterpret_cast<const char*>(filter.data());
    std::size_t size = filter.size() * sizeof(sock_filter);
    while (size > 0) {
        const ssize_t count = write(to.Get(), bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            ThrowErrno("cannot pass the system call filter");
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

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
    Pipe filter = MakePipe();
    Pipe report = MakePipe();
    Pipe stop = MakePipe();

    std::vector<std::string> argumentStorage { program };
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The helper learns nothing of the program's environment.
    char* emptyEnvironment[] = { nullptr };

    const HelperSetup helperSetup {
        program.c_str(),
        argv.data(),
        emptyEnvironment,
        inputFile.Get(),
        output.writeEnd.Get(),
        errorOutput.writeEnd.Get(),
        execReport.writeEnd.Get(),
        filter.readEnd.Get(),
        rlimit { limits.cpuSeconds, limits.cpuSeconds + 1 },
        rlimit { limits.addressSpaceBytes, limits.addressSpaceBytes },
        limits.addressSpaceBytes != 0,
    };
    const auto deadline = std::chrono::steady_clock::now() + limits.wallClock;

    bool inNamespaces = false;
    const pid_t pid = StartOverseer(inNamespaces);
    if (pid < 0)
        ThrowErrno(Filled(TranslatedText("Sandbox", "cannot start %1"), { program }));
    if (pid == 0)
        RunOverseer({ report.writeEnd.Get(), stop.readEnd.Get(), !inNamespaces }, helperSetup);

    Overseer overseer(pid, std::move(stop.writeEnd), std::move(report.readEnd));
    inputFile.Close();
    output.writeEnd.Close();
    errorOutput.writeEnd.Close();
    execReport.writeEnd.Close();
    filter.readEnd.Close();
    report.writeEnd.Close();
    stop.readEnd.Close();
    const pid_t helper = overseer.HelperPid();
    if (helper <= 0)
        throw std::system_error(ECHILD, std::generic_category(),
            Filled(TranslatedText("Sandbox", "cannot start %1"), { program }));
    WriteFilter(std::move(filter.writeEnd), HelperSystemCallFilter(helper));
    if (const int execError = ReadExecError(execReport.readEnd.Get()))
        throw std::system_error(execError, std::generic_category(),
            Filled(TranslatedText("Sandbox", "cannot start %1"), { program }));

    const int exitWatch = OpenPidFd(overseer.Pid());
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
    const int status = overseer.Finish();
    if (result.ending != ProcessResult::Ending::Exited)
        return result;
    if (status < 0)
        throw std::system_error(ECHILD, std::generic_category(),
            Filled(TranslatedText("Sandbox", "cannot collect %1"), { program }));
    if (WIFSIGNALED(status)) {
        result.ending = ProcessResult::Ending::Signaled;
        result.signal = WTERMSIG(status);
    } else {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
