/*
 * Works out how many CPUs the process can use as the smaller of its affinity count and its cgroup
 * quota. For the quota, the cgroup text gives the process's path, the mountinfo text gives the
 * place where that hierarchy is mounted, and the limits are read from the path's directory up to
 * the mount. Throughout, 0 stands for no limit, so a file that cannot be read or parsed does not
 * lower the count. The result is worked out on the first call and kept.
 */
#include "usable_cpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <sched.h>

namespace sdc::conv {

namespace {

// A file that cannot be opened gives an empty text, which the callers end up treating as no limit.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty parts are kept, and an empty text gives one empty part, so field positions hold. The parts
// are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(by, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Whole items are compared, so "cpu" is not found in a list that has just "cpuset".
bool listHas(std::string_view list, std::string_view item) {
    for (std::string_view part : split(list, ','))
        if (part == item) return true;
    return false;
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string unescapeOctal(std::string_view text) {
    const auto octal = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs all three octal digits: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash
        // without them is copied as it stands.
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A whole decimal number, or -1.
int64_t number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Eighteen digits stay below 10^18, so neither the sum here nor quota + period - 1 in cpusOf
    // can overflow int64_t.
    if (text.empty() || text.size() > 18) return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Rounds up: 150000 over 100000 is 249999 / 100000 = 2 CPUs. "max" and a v1 quota of -1 both
// arrive as -1 and give 0; the upper cap keeps the cast to unsigned in range.
unsigned cpusOf(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    return unsigned(std::max<int64_t>(1, std::min<int64_t>((quota + period - 1) / period, 1 << 20)));
}

// cgroup v2: "max 100000" (no limit) or "QUOTA PERIOD".
unsigned limitV2(const std::string& dir) {
    const std::string text = readFile(dir + "/cpu.max");
    const size_t space = text.find(' ');
    if (space == std::string::npos) return 0;
    return cpusOf(number(std::string_view(text).substr(0, space)), number(std::string_view(text).substr(space + 1)));
}

// cgroup v1: the quota is -1 without a limit.
unsigned limitV1(const std::string& dir) {
    return cpusOf(number(readFile(dir + "/cpu.cfs_quota_us")), number(readFile(dir + "/cpu.cfs_period_us")));
}

// The least limit from the process's own cgroup directory up to the mount.
unsigned leastUpTo(const std::string& mountPoint, std::string relative, unsigned (*limit)(const std::string&)) {
    unsigned least = 0;
    for (;;) {
        while (!relative.empty() && relative.back() == '/') relative.pop_back();
        const unsigned here = limit(mountPoint + relative);
        // 0 must stay out of the minimum, or one level without a limit would hide the limits of
        // the others.
        if (here != 0) least = least == 0 ? here : std::min(least, here);
        if (relative.empty()) return least;
        // Cuts the last component: /a/b, then /a, then the empty string, which is the mount point
        // itself and the last directory read.
        relative.erase(relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/'));
    }
}

struct Mount {
    std::string root, point;
};

} // namespace

unsigned quotaCpus(const std::string& mountinfo, const std::string& cgroups) {
    // The process's path in the v2 hierarchy ("0::PATH") and in the v1
    // hierarchy that holds the cpu controller ("N:cpu,cpuacct:PATH").
    std::string pathV2, pathV1;
    bool hasV2 = false, hasV1 = false;
    for (std::string_view line : split(cgroups, '\n')) {
        // The first two colons alone divide the line, since the path after them may hold colons
        // too.
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            pathV2 = path;
            hasV2 = true;
        } else if (listHas(controllers, "cpu")) {
            pathV1 = path;
            hasV1 = true;
        }
    }
    unsigned least = 0;
    auto take = [&](unsigned cpus) {
        if (cpus != 0) least = least == 0 ? cpus : std::min(least, cpus);
    };
    bool doneV2 = false, doneV1 = false;
    for (std::string_view line : split(mountinfo, '\n')) {
        // The number of optional fields before " - " varies, so the file system type and its
        // options are counted from the dash, while the root and mount point are the fourth and
        // fifth fields from the start.
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        const auto before = split(line.substr(0, dash), ' ');
        const auto after = split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        const Mount mount{unescapeOctal(before[3]), unescapeOctal(before[4])};
        // The first matching mount of each hierarchy is used; a later one showing the same
        // hierarchy is skipped.
        const bool v2 = after[0] == "cgroup2" && hasV2 && !doneV2;
        const bool v1 = after[0] == "cgroup" && listHas(after[2], "cpu") && hasV1 && !doneV1;
        if (!v2 && !v1) continue;
        const std::string& path = v2 ? pathV2 : pathV1;
        // A cgroup outside what is mounted (another namespace's view): the
        // mount's own directory is the nearest that can be read.
        std::string relative;
        // With root /box and path /box/job, relative becomes /job. /boxes does not match, because
        // a slash must follow the root.
        if (mount.root == "/") relative = path;
        else if (path.compare(0, mount.root.size(), mount.root) == 0 &&
                 (path.size() == mount.root.size() || path[mount.root.size()] == '/'))
            relative = path.substr(mount.root.size());
        take(leastUpTo(mount.point, relative, v2 ? limitV2 : limitV1));
        (v2 ? doneV2 : doneV1) = true;
    }
    return least;
}

unsigned usableCpus() {
    // A static's initialiser runs once even when several threads call first; a later change of
    // mask or quota is not seen.
    static const unsigned cpus = [] {
        unsigned count = 0;
        // A mask of the default size holds 1024 CPUs; larger machines need a larger one.
        for (size_t possible = 1024; possible <= (1u << 20) && count == 0; possible *= 2) {
            cpu_set_t* set = CPU_ALLOC(possible);
            const size_t size = CPU_ALLOC_SIZE(possible);
            if (set == nullptr) break;
            if (sched_getaffinity(0, size, set) == 0) count = unsigned(CPU_COUNT_S(size, set));
            // errno is saved before CPU_FREE can change it. EINVAL means the mask is too small for
            // the kernel's, so the loop tries twice the size; other errors end it.
            const bool larger = errno == EINVAL;
            CPU_FREE(set);
            if (count == 0 && !larger) break;
        }
        // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
        if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
        const unsigned quota = quotaCpus(readFile("/proc/self/mountinfo"), readFile("/proc/self/cgroup"));
        return std::max(1u, quota != 0 ? std::min(count, quota) : count);
    }();
    return cpus;
}

} // namespace sdc::conv
