#pragma once
// How many processors this process may really use: those its affinity allows, and no more than
// its cgroup's CPU quota grants. A container or taskset often allows far fewer than the machine has.

#include <string>
#include <string_view>

namespace platform {

int UsableCpuCount();

// The cores a cgroup v2 "cpu.max" line ("QUOTA PERIOD" or "max PERIOD") grants, rounded up;
// 0 when it sets no limit or cannot be read.
int CpuQuotaCores(std::string_view CpuMax);

// The smallest quota on the way from this process's cgroup (the "0::" line of
// ProcRoot/self/cgroup) up to the root of the hierarchy at SysRoot/fs/cgroup; 0 when none is set.
int CgroupQuotaCores(const std::string& ProcRoot = "/proc", const std::string& SysRoot = "/sys");

} // namespace platform
