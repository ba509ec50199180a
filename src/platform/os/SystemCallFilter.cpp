#include "SystemCallFilter_p.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <system_error>

namespace platform {
namespace {

[[noreturn]] void Fail(int error, const char* what)
{
    throw std::system_error(error < 0 ? -error : error, std::generic_category(), what);
}

using Context = std::unique_ptr<void, decltype(&seccomp_release)>;

void Allow(const Context& context, int call)
{
    if (const int error = seccomp_rule_add(context.get(), SCMP_ACT_ALLOW, call, 0))
        Fail(error, "cannot build the system call filter");
}

void AllowWhen(const Context& context, int call, scmp_arg_cmp condition)
{
    if (const int error = seccomp_rule_add(context.get(), SCMP_ACT_ALLOW, call, 1, condition))
        Fail(error, "cannot build the system call filter");
}

// What the C and C++ runtimes, the dynamic loader, the converting libraries with fontconfig,
// and a shell wrapping a helper use, as strace shows them on real metafiles.
constexpr std::initializer_list<int> kPlainCalls = {
    // Descriptors it holds.
    SCMP_SYS(read),
    SCMP_SYS(readv),
    SCMP_SYS(pread64),
    SCMP_SYS(preadv),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(dup),
    SCMP_SYS(dup2),
    SCMP_SYS(dup3),
    SCMP_SYS(fcntl),
    SCMP_SYS(fadvise64),
    SCMP_SYS(pipe),
    SCMP_SYS(pipe2),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    // Looking at files (fontconfig walks its folders and checks what it finds).
    SCMP_SYS(fstat),
    SCMP_SYS(stat),
    SCMP_SYS(lstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(fstatfs),
    SCMP_SYS(statfs),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(getdents64),
    SCMP_SYS(getcwd),
    // Memory.
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    // Start, signals, threads, time.
    SCMP_SYS(execve),
    SCMP_SYS(arch_prctl),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(futex),
    SCMP_SYS(getrandom),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigsuspend),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(uname),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(sched_yield),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(getrusage),
    SCMP_SYS(getrlimit),
    // Processes of its own, which end with it, as a shell wrapping a helper starts them.
    SCMP_SYS(fork),
    SCMP_SYS(vfork),
    SCMP_SYS(wait4),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

constexpr scmp_datum_t kWritingOpenFlags = O_ACCMODE | O_CREAT | O_TRUNC;
constexpr scmp_datum_t kNewNamespaces = CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET
    | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP | CLONE_NEWTIME;

std::vector<sock_filter> Export(const Context& context)
{
    // libseccomp writes the program to a descriptor only.
    struct File {
        int fd = memfd_create("system-call-filter", MFD_CLOEXEC);
        ~File()
        {
            if (fd >= 0)
                close(fd);
        }
    } file;
    if (file.fd < 0)
        Fail(errno, "cannot export the system call filter");
    if (const int error = seccomp_export_bpf(context.get(), file.fd))
        Fail(error, "cannot export the system call filter");
    const off_t size = lseek(file.fd, 0, SEEK_CUR);
    if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0)
        Fail(EINVAL, "cannot export the system call filter");
    std::vector<sock_filter> program(static_cast<std::size_t>(size) / sizeof(sock_filter));
    if (pread(file.fd, program.data(), static_cast<std::size_t>(size), 0) != size)
        Fail(errno, "cannot export the system call filter");
    return program;
}

} // namespace

std::vector<sock_filter> HelperSystemCallFilter(pid_t helper)
{
    Context context(seccomp_init(SCMP_ACT_ERRNO(EPERM)), &seccomp_release);
    if (!context)
        Fail(ENOMEM, "cannot build the system call filter");
    for (const int call : kPlainCalls)
        Allow(context, call);
    // Reading only: no file is made, emptied or written.
    AllowWhen(context, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0));
    AllowWhen(context, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0));
    // Limits may be read, not raised.
    AllowWhen(context, SCMP_SYS(prlimit64), SCMP_A2(SCMP_CMP_EQ, 0));
    // Processes and threads in its own namespaces; clone3 keeps its flags in memory, out of the
    // filter's sight, so the C library is told it is missing and falls back to clone.
    AllowWhen(context, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, kNewNamespaces, 0));
    if (const int error = seccomp_rule_add(context.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0))
        Fail(error, "cannot build the system call filter");
    // A crash by abort() or a shell's kill $$ signals the helper itself, never another process.
    const auto self = static_cast<scmp_datum_t>(helper);
    AllowWhen(context, SCMP_SYS(kill), SCMP_A0(SCMP_CMP_EQ, self));
    AllowWhen(context, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, self));
    AllowWhen(context, SCMP_SYS(tkill), SCMP_A0(SCMP_CMP_EQ, self));
    return Export(context);
}

} // namespace platform
