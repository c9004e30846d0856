#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
    return "cannot " + what + " " + path.string() + ": " + std::strerror(error);
}

// The process's file mode mask, read once before any thread starts: asking
// for it with umask() sets it for a moment, and a file another thread
// created in that moment would get no mask at all.
mode_t readUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

const mode_t kProcessUmask = readUmask();

} // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::filesystem::path directory = target_.has_parent_path() ? target_.parent_path() : ".";
    // Hidden and marked, so that a crash leaves an obvious leftover, never a
    // file that looks finished.
    std::string pattern = (directory / ("." + target_.filename().string() + ".part-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw OutputError(failure("write", target_, errno));
    // mkstemp makes the file 0600; an output gets the usual permissions.
    ::fchmod(fd, 0666 & ~kProcessUmask);
    temporary_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        throw OutputError(failure("write", target_, error));
    }
}

AtomicFile::~AtomicFile() {
    abandon();
}

void AtomicFile::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void AtomicFile::close() {
    if (!file_) return;
    const bool flushed = std::fflush(file_) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed || !closed) {
        abandon();
        throw OutputError(failure("write", target_, flushed ? closeError : flushError));
    }
}

void AtomicFile::commit() {
    if (committed_) return;
    if (abandoned_) throw OutputError("cannot write " + target_.string() + ": the output was abandoned");
    close();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        abandon();
        throw OutputError(failure("write", target_, error));
    }
    committed_ = true;
}

void AtomicFile::abandon() {
    if (committed_ || abandoned_) return;
    closeFile();
    ::unlink(temporary_.c_str());
    abandoned_ = true;
}

} // namespace sdc::conv
