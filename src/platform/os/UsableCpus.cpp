/*
 * Takes the processor count from the affinity mask, or from the standard library when the mask
 * cannot be read, then lowers it to the tightest cgroup v2 quota between the process's own group
 * and the root. The files are read anew on each call, and one that is missing or malformed counts
 * as no limit, not as an error.
 */
#include "UsableCpus_p.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace platform {

namespace {

int AffinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cgroup v2 path of this process: the "0::" line of its cgroup file.
std::string UnifiedCgroup(const std::string& procRoot)
{
    std::istringstream lines(ReadText(procRoot + "/self/cgroup"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("0::"))
            return line.substr(3);
    return {};
}

// The whole text must be one number: "max", trailing characters and overflow all give -1, which
// CpuQuotaCores turns into no limit.
long long Number(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

} // namespace

int CgroupQuotaCores(const std::string& ProcRoot, const std::string& SysRoot)
{
    std::string group = UnifiedCgroup(ProcRoot);
    if (group.empty())
        return 0;
    int cores = 0;
    for (;;) {
        const int here = CpuQuotaCores(ReadText(SysRoot + "/fs/cgroup" + group + "/cpu.max"));
        if (here > 0)
            cores = cores > 0 ? std::min(cores, here) : here;
        const auto slash = group.find_last_of('/');
        if (group.size() <= 1 || slash == std::string::npos)
            return cores;
        // "/a/b" is followed by "/a" and then by "/", where the size check above ends the loop;
        // keeping one character for the root lets its own cpu.max count too.
        group.resize(slash == 0 ? 1 : slash);
    }
}

int CpuQuotaCores(std::string_view CpuMax)
{
    while (!CpuMax.empty() && (CpuMax.back() == '\n' || CpuMax.back() == ' '))
        CpuMax.remove_suffix(1);
    const auto space = CpuMax.find(' ');
    if (space == std::string_view::npos)
        return 0;
    const long long quota = Number(CpuMax.substr(0, space));
    const long long period = Number(CpuMax.substr(space + 1));
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounding up turns "150000 100000" into 249999 / 100000 = 2, and half a core into 1.
    return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

int UsableCpuCount()
{
    int count = AffinityCount();
    if (count <= 0)
        count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const int quota = CgroupQuotaCores(); quota > 0)
        count = std::min(count, quota);
    return count;
}

} // namespace platform
