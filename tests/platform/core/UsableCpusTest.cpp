// The worker threads follow the processors this process may use, not the machine's count.
#include "TestFiles.h"
#include "UsableCpus_p.h"
#include "WorkerPool_p.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using platform::CgroupQuotaCores;
using platform::CpuQuotaCores;
using platform::UsableCpuCount;

namespace {

// The ids need not be consecutive: a process allowed CPUs 0 and 3 gets { 0, 3 }. Tests that narrow
// further must choose from this list, not count up from zero.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// Pid 0 means the calling thread, so other threads already running keep their CPUs, while threads
// it starts later inherit the narrower set. False means that the system refused.
bool NarrowTo(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Each text is a quota and its period. 150000 / 100000 is 1.5 and counts as 2 cores; 50000 /
// 100000 is 0.5 and counts as 1. Zero stands for no limit, which is also the answer to an empty or
// malformed text, a negative quota and a period of zero.
TEST(UsableCpus, TheQuotaOfACgroupInWholeCoresRoundedUp)
{
    const struct {
        const char* cpuMax;
        int cores;
    } cases[] = {
        { "max 100000\n", 0 },
        { "200000 100000\n", 2 },
        { "150000 100000", 2 },
        { "50000 100000\n", 1 },
        { "400000 50000\n", 8 },
        { "", 0 },
        { "garbage", 0 },
        { "-1 100000", 0 },
        { "100000 0", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuQuotaCores(c.cpuMax), c.cores) << '"' << c.cpuMax << '"';
}

// Every cgroup on the way to the root may set a quota; the tightest one counts, wherever it is.
TEST(UsableCpus, TheTightestQuotaFromTheProcesssCgroupUpToTheRoot)
{
    // The three quota texts go to the process's own cgroup /a/b, its parent /a and the root. Only
    // a line beginning "0::" names a unified cgroup, so the last row gives 0 although all its
    // files hold a quota of one core.
    const struct {
        const char* name;
        const char* cgroupLine;
        const char* own;
        const char* parent;
        const char* root;
        int cores;
    } cases[] = {
        { "tightest at the top", "0::/a/b\n", "max 100000", "400000 100000", "200000 100000", 2 },
        { "tightest in the middle", "0::/a/b\n", "800000 100000", "300000 100000", "max 100000", 3 },
        { "tightest the process's own", "0::/a/b\n", "100000 100000", "600000 100000", "", 1 },
        { "no quota anywhere", "0::/a/b\n", "max 100000", "max 100000", "max 100000", 0 },
        { "no unified cgroup", "1:cpu:/a/b\n", "100000 100000", "100000 100000", "100000 100000", 0 },
    };
    for (const auto& c : cases) {
        const testsupport::TempDir tree;
        testsupport::WriteBytes(tree.File("proc/self/cgroup"), c.cgroupLine);
        const std::string cgroups = "sys/fs/cgroup";
        testsupport::WriteBytes(tree.File(cgroups + "/a/b/cpu.max"), c.own);
        testsupport::WriteBytes(tree.File(cgroups + "/a/cpu.max"), c.parent);
        testsupport::WriteBytes(tree.File(cgroups + "/cpu.max"), c.root);
        EXPECT_EQ(CgroupQuotaCores(tree.Path() + "/proc", tree.Path() + "/sys"), c.cores) << c.name;
    }
}

// Affinity is a thread's own: a narrowed thread counts only what it may use.
TEST(UsableCpus, AThreadNarrowedToSomeCpusCountsThoseOnly)
{
    const std::vector<int> allowed = AllowedCpus();
    for (const std::size_t keep : { std::size_t(1), std::size_t(2) }) {
        if (allowed.size() < keep)
            continue;
        int counted = 0;
        // The narrowing happens on a thread that ends here, so the test's own thread keeps all its
        // CPUs for the next round. If the narrowing fails, counted stays 0 and the expectation
        // below fails.
        std::thread([&] {
            if (NarrowTo({ allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(keep) }))
                counted = UsableCpuCount();
        }).join();
        EXPECT_EQ(counted, static_cast<int>(keep));
    }
    EXPECT_LE(UsableCpuCount(), static_cast<int>(allowed.size()));
}

// The pool is made once per process: a child narrowed to two CPUs makes its own.
TEST(UsableCpus, ThePoolOfAProcessOnTwoCpusHasTwoWorkers)
{
    const std::vector<int> allowed = AllowedCpus();
    if (allowed.size() < 2)
        GTEST_SKIP() << "needs two CPUs";
    const pid_t child = fork();
    if (child == 0) {
        // The child must be narrowed before its first call of Instance(), which is where the pool
        // takes its size. Exit code 100 tells a refused narrowing from a wrong number of workers.
        if (!NarrowTo({ allowed[0], allowed[1] }))
            _exit(100);
        _exit(platform::TWorkerPool::Instance().ThreadCount());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, not for one ended by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
