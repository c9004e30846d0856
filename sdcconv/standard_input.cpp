#include "standard_input.h"

#include "host/values/memory_budget.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

std::string readWhole(uint64_t most) {
    const int memory = ::memfd_create("standard input", MFD_CLOEXEC);
    if (memory < 0) throw std::runtime_error(std::string("cannot hold standard input: ") + std::strerror(errno));
    // What is read stays in memory: an endless or huge input (/dev/zero) ends
    // at the document's memory limit, and gives its memory back.
    auto fail = [memory](auto&& error) {
        ::close(memory);
        throw error;
    };
    char buffer[64 * 1024];
    for (uint64_t held = 0;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno)));
        }
        held += uint64_t(n);
        if (most && held > most) fail(host::MemoryLimitError(most));
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(memory, buffer + done, size_t(n - done));
            if (w < 0) fail(std::runtime_error(std::string("cannot hold standard input: ") + std::strerror(errno)));
            done += w;
        }
    }
    return "/proc/self/fd/" + std::to_string(memory); // open until the program ends
}

} // namespace

const std::string& standardInputPath(uint64_t most) {
    static const std::string path = readWhole(most);
    return path;
}

} // namespace sdc::conv
