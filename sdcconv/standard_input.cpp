/*
 * Copies standard input into an anonymous memory file once and hands out a /proc path to its
 * descriptor, so even piped input can be opened like a file.
 */
#include "standard_input.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

std::string readWhole() {
    const int memory = ::memfd_create("standard input", MFD_CLOEXEC);
    if (memory < 0) throw std::runtime_error(std::string("cannot hold standard input: ") + std::strerror(errno));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
        }
        // A write may take fewer bytes than asked, so it goes on from where it stopped.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(memory, buffer + done, size_t(n - done));
            if (w < 0) throw std::runtime_error(std::string("cannot hold standard input: ") + std::strerror(errno));
            done += w;
        }
    }
    return "/proc/self/fd/" + std::to_string(memory); // open until the program ends
}

} // namespace

const std::string& standardInputPath() {
    // Initialized once, even with several threads calling; if readWhole() throws, the next call
    // runs it again.
    static const std::string path = readWhole();
    return path;
}

} // namespace sdc::conv
