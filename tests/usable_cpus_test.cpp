// The CPU quota of a cgroup, read from a made-up tree of cgroup files: the
// least limit from the process's cgroup up to the top of its hierarchy.
#include "usable_cpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using sdc::conv::quotaCpus;
namespace fs = std::filesystem;

struct File {
    const char* path; // below the tree's top
    const char* text;
};

// Writes the files under a fresh tree and answers the quota with the tree
// mounted as the given kind, the process in cgroup /a/b.
unsigned quotaOf(std::initializer_list<File> files, const char* kind, const char* mountRoot = "/",
                 const char* cgroupPath = "/a/b") {
    const fs::path top = fs::path(testing::TempDir()) / ("sdc-cgroup-" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "a" / "b");
    for (const File& f : files) {
        fs::create_directories((top / f.path).parent_path());
        std::ofstream(top / f.path) << f.text;
    }
    const bool v2 = std::string(kind) == "cgroup2";
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "36 22 0:32 " + std::string(mountRoot) + " " + top.string() + " rw,relatime - " + kind + " cgroup rw" +
        (v2 ? "" : ",cpu,cpuacct") + "\n";
    const std::string cgroups = v2 ? std::string("0::") + cgroupPath + "\n"
                                   : std::string("4:memory:/x\n3:cpu,cpuacct:") + cgroupPath + "\n1:name=systemd:/\n";
    const unsigned cpus = quotaCpus(mountinfo, cgroups);
    fs::remove_all(top);
    return cpus;
}

TEST(UsableCpus, QuotaIsTheLeastAlongTheCgroupsPath) {
    EXPECT_EQ(quotaOf({}, "cgroup2"), 0u) << "no cpu.max anywhere";
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "max 100000\n"}}, "cgroup2"), 0u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "200000 100000\n"}}, "cgroup2"), 2u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "150000 100000\n"}}, "cgroup2"), 2u) << "a part of a CPU counts whole";
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "20000 100000\n"}}, "cgroup2"), 1u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "300000 100000\n"}}, "cgroup2"), 3u)
        << "a parent's limit holds below it";
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "800000 100000\n"}, {"a/cpu.max", "400000 100000\n"},
                       {"cpu.max", "600000 100000\n"}},
                      "cgroup2"),
              4u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "garbage\n"}}, "cgroup2"), 0u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "-5 100000\n"}}, "cgroup2"), 0u);
    // v1: a quota of -1 is no limit.
    EXPECT_EQ(quotaOf({{"a/b/cpu.cfs_quota_us", "-1\n"}, {"a/b/cpu.cfs_period_us", "100000\n"}}, "cgroup"), 0u);
    EXPECT_EQ(quotaOf({{"a/b/cpu.cfs_quota_us", "250000\n"}, {"a/b/cpu.cfs_period_us", "100000\n"}}, "cgroup"), 3u);
    // v2 files in a v1 hierarchy are not read.
    EXPECT_EQ(quotaOf({{"a/b/cpu.max", "100000 100000\n"}}, "cgroup"), 0u);
}

TEST(UsableCpus, CgroupPathsRelativeToWhatIsMounted) {
    // The mount shows the hierarchy from /a down: the process's /a/b is b.
    EXPECT_EQ(quotaOf({{"b/cpu.max", "100000 100000\n"}}, "cgroup2", "/a", "/a/b"), 1u);
    // A cgroup outside what is mounted: only the mount's own top is read.
    EXPECT_EQ(quotaOf({{"cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "100000 100000\n"}}, "cgroup2", "/elsewhere",
                      "/a/b"),
              2u);
    // The process at the top of its namespace.
    EXPECT_EQ(quotaOf({{"cpu.max", "500000 100000\n"}}, "cgroup2", "/", "/"), 5u);
}

TEST(UsableCpus, NoCgroupHierarchyMeansNoQuota) {
    EXPECT_EQ(quotaCpus("", ""), 0u);
    EXPECT_EQ(quotaCpus("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "0::/\n"), 0u);
    EXPECT_GE(sdc::conv::usableCpus(), 1u);
}

} // namespace
