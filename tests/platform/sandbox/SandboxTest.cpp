// What a helper run by RunSandboxed can reach: stand-ins (sandbox-stand-in, built with the tests)
// try each way out, and the tests look from the outside at what changed and what is left running.

#include "SandboxedProcess_p.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::ProcessLimits;
using platform::ProcessResult;
using platform::RunSandboxed;

ProcessResult RunStandIn(const std::vector<std::string>& arguments)
{
    return RunSandboxed(SANDBOX_STAND_IN, arguments, "", ProcessLimits { 5000ms, 1 << 20, 5, 0 });
}

// The "key=value" lines of a stand-in's output.
std::map<std::string, std::string> Lines(const std::string& output)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            lines[line.substr(0, equals)] = line.substr(equals + 1);
    return lines;
}

// Processes whose command line holds `token`, anywhere on the machine.
int ProcessesHolding(const std::string& token)
{
    int found = 0;
    DIR* proc = opendir("/proc");
    for (dirent* entry; proc && (entry = readdir(proc));) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline");
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        found += cmdline.find(token) != std::string::npos;
    }
    if (proc)
        closedir(proc);
    return found;
}

std::string UniqueToken(const char* what)
{
    return std::string("sandbox-") + what + "-" + std::to_string(getpid()) + "-"
        + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The stand-in's grandchild would write its mark after 3 s: by then nothing of it may be left.
void ExpectNothingLeftOf(const std::string& token)
{
    EXPECT_EQ(ProcessesHolding(token), 0);
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(ProcessesHolding(token), 0);
    EXPECT_FALSE(std::ifstream("/tmp/" + token).good());
}

TEST(Sandbox, HelperStartsWithNothingOfTheProgram)
{
    setenv("SANDBOX_TEST_SECRET", "visible", 1);
    const int stray = open("/dev/null", O_RDONLY); // without O_CLOEXEC, as careless code opens it
    ASSERT_GE(stray, 0);
    const ProcessResult result = RunStandIn({ "report" });
    close(stray);
    unsetenv("SANDBOX_TEST_SECRET");

    ASSERT_EQ(result.ending, ProcessResult::Ending::Exited);
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    auto seen = Lines(result.output);
    EXPECT_EQ(seen["environment"], "0");
    EXPECT_EQ(seen["cwd"], "/");
    EXPECT_EQ(seen["descriptors"], "0 1 2 ");
    EXPECT_EQ(seen["no_new_privs"], "\t1");
    EXPECT_EQ(seen["seccomp"], "\t2");
}

// The helper may read what its user may read (fontconfig does), but changes nothing.
TEST(Sandbox, HelperReadsFilesButChangesNone)
{
    const testsupport::TempDir folder;
    chmod(folder.Path().c_str(), 0777);
    const std::string existing = folder.File("existing");
    testsupport::WriteBytes(existing, "kept as it was\n");
    struct stat before { };
    ASSERT_EQ(stat(existing.c_str(), &before), 0);

    const ProcessResult read = RunStandIn({ "read", existing });
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, "kept as it was\n");

    const ProcessResult result = RunStandIn({ "write", folder.Path() });
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    const auto outcomes = Lines(result.output);
    EXPECT_EQ(outcomes.size(), 11u) << result.output;
    for (const auto& [attempt, outcome] : outcomes)
        EXPECT_EQ(outcome, "EPERM") << attempt;
    EXPECT_EQ(testsupport::ReadBytes(existing), "kept as it was\n");
    struct stat after { };
    ASSERT_EQ(stat(existing.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    int names = 0;
    DIR* listing = opendir(folder.Path().c_str());
    for (dirent* entry; listing && (entry = readdir(listing));)
        names += entry->d_name[0] != '.';
    closedir(listing);
    EXPECT_EQ(names, 1);
}

// A listener of each kind the helper might talk to; none hears from it.
TEST(Sandbox, HelperOpensNoSocket)
{
    const testsupport::TempDir folder;
    const std::string socketPath = folder.File("listening.socket");
    const int local = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un unixAddress {};
    unixAddress.sun_family = AF_UNIX;
    socketPath.copy(unixAddress.sun_path, sizeof unixAddress.sun_path - 1);
    ASSERT_EQ(bind(local, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress), 0);
    ASSERT_EQ(listen(local, 4), 0);
    chmod(socketPath.c_str(), 0777);
    const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in inetAddress {};
    inetAddress.sin_family = AF_INET;
    inetAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof inetAddress;
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&inetAddress), sizeof inetAddress), 0);
    ASSERT_EQ(listen(tcp, 4), 0);
    ASSERT_EQ(getsockname(tcp, reinterpret_cast<sockaddr*>(&inetAddress), &length), 0);

    const ProcessResult result
        = RunStandIn({ "connect", socketPath, std::to_string(ntohs(inetAddress.sin_port)) });
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    auto outcomes = Lines(result.output);
    for (const char* attempt : { "unix_socket", "tcp_socket", "socketpair" })
        EXPECT_EQ(outcomes[attempt], "EPERM") << attempt;
    EXPECT_LT(accept(local, nullptr, nullptr), 0);
    EXPECT_LT(accept(tcp, nullptr, nullptr), 0);
    close(local);
    close(tcp);
}

// Another process of the same user, which the helper could signal if the filter let it.
struct Bystander {
    const pid_t pid = fork();
    Bystander()
    {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~Bystander()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool Running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
};

TEST(Sandbox, HelperSignalsNoOtherProcess)
{
    const Bystander bystander;
    auto outcomes = Lines(RunStandIn({ "signal", std::to_string(bystander.pid) }).output);
    EXPECT_EQ(outcomes["terminate"], "EPERM");
    EXPECT_EQ(outcomes["kill"], "EPERM");
    EXPECT_EQ(outcomes["own_group"], "EPERM");
    EXPECT_EQ(outcomes["self"], "ok");
    EXPECT_TRUE(bystander.Running());
}

// A session of its own is refused; a grandchild that closed its output and lost its parent is
// ended with the helper.
TEST(Sandbox, NothingTheHelperStartedOutlivesIt)
{
    const std::string token = UniqueToken("escape");
    const ProcessResult result = RunStandIn({ "escape", token });
    EXPECT_EQ(result.ending, ProcessResult::Ending::Exited);
    auto outcomes = Lines(result.output);
    EXPECT_EQ(outcomes["fork"], "ok");
    EXPECT_EQ(outcomes["setsid"], "EPERM");
    ExpectNothingLeftOf(token);
}

// Where the kernel refuses new user namespaces, as container runtimes often do, a subreaper
// ends the helper's tree instead. A filter in a child of the test stands in for such a kernel.
TEST(Sandbox, WithoutNamespacesASubreaperEndsTheTree)
{
    const std::string token = UniqueToken("subreaper");
    EXPECT_EXIT(
        {
            scmp_filter_ctx refusing = seccomp_init(SCMP_ACT_ALLOW);
            seccomp_rule_add(refusing, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER));
            if (seccomp_load(refusing) != 0)
                _exit(10);
            const auto nspid = Lines(RunStandIn({ "report" }).output)["nspid"];
            // One pid only: the helper is in the program's own namespace.
            if (nspid.empty() || nspid.find_first_of(" \t", 1) != std::string::npos)
                _exit(11);
            if (Lines(RunStandIn({ "escape", token }).output)["fork"] != "ok")
                _exit(12);
            _exit(ProcessesHolding(token) == 0 ? 0 : 13);
        },
        ::testing::ExitedWithCode(0), "");
    ExpectNothingLeftOf(token);
}

TEST(Sandbox, HelperRunsInNamespacesOfItsOwnWhereTheKernelAllows)
{
    const std::string nspid = Lines(RunStandIn({ "report" }).output)["nspid"];
    if (nspid.find_first_of(" \t", 1) == std::string::npos)
        GTEST_SKIP() << "this kernel refuses new user namespaces";
    // Its pid in the program's namespace, then in its own: second after the overseer.
    EXPECT_EQ(nspid.substr(nspid.find_last_of(" \t") + 1), "2") << nspid;
}

} // namespace
