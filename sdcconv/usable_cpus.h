// How many CPUs this process may keep busy: those its affinity mask lets it
// run on, fewer where a cgroup's CPU quota gives it less time than that.
// The machine's count alone oversubscribes a process started under taskset
// or in a container limited to a few CPUs.
#pragma once

#include <string>

namespace sdc::conv {

// The CPUs the process may run on, at most what its cgroup quota allows;
// at least 1. Read once and kept.
unsigned usableCpus();

// The CPUs a CPU quota allows the process, rounded up: the least over its
// cgroup and every cgroup above it, in the cgroup v2 hierarchy (cpu.max) and
// in a v1 cpu hierarchy (cpu.cfs_quota_us over cpu.cfs_period_us). 0 when no
// quota limits it. mountinfo and cgroups are the texts of /proc/self/mountinfo
// and /proc/self/cgroup.
unsigned quotaCpus(const std::string& mountinfo, const std::string& cgroups);

} // namespace sdc::conv
