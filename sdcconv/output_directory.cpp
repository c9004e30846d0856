/*
 * Holds an output folder by its descriptor and remembers its device and inode, so that
 * checkInPlace can later tell whether the path still leads to the same folder. checkNotSpecial
 * looks a name up relative to that descriptor, not through the path. makeDirectories stands apart
 * from the class and works on paths alone; it has to run before open when the folder may be
 * missing, as open creates nothing.
 */
#include "output_directory.h"

#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::conv {

std::shared_ptr<const OutputDirectory> OutputDirectory::open(const std::filesystem::path& path, std::string& error,
                                                             SpecialFiles special) {
    // An empty path, as a bare file name's parent gives, means the current directory.
    const std::filesystem::path opened = path.empty() ? "." : path;
    const int fd = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it; the new object owns the
    // descriptor and closes it.
    return std::shared_ptr<const OutputDirectory>(new OutputDirectory(opened, fd, special));
}

OutputDirectory::OutputDirectory(std::filesystem::path path, int fd, SpecialFiles special)
    : path_(std::move(path)), fd_(fd), special_(special) {
    struct stat st {};
    ::fstat(fd_, &st);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    const long max = ::fpathconf(fd_, _PC_NAME_MAX);
    // fpathconf gives -1 for an error or for no limit; 255 bytes is used then.
    nameMax_ = max > 0 ? size_t(max) : 255;
}

OutputDirectory::~OutputDirectory() {
    ::close(fd_);
}

std::string makeDirectories(const std::filesystem::path& path) {
    std::filesystem::path wanted = path;
    while (wanted.has_relative_path() && !wanted.has_filename()) wanted = wanted.parent_path(); // "out/" is "out"
    // The nearest part of the path that is there must be a folder.
    for (std::filesystem::path part = wanted; !part.empty(); part = part.parent_path()) {
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) break;
            return part.string() + (S_ISREG(st.st_mode) ? " is a file, not a directory" : " is not a directory");
        }
        // A missing part, or one below a file, sends the search up to the parent. For "a/b/c" with
        // a file at "a", both longer paths fail with ENOTDIR, and "a" is then named as the
        // obstacle.
        if (errno != ENOENT && errno != ENOTDIR) return part.string() + ": " + std::strerror(errno);
        // The root is its own parent, so the loop would not end there by itself.
        if (part == part.parent_path()) break;
    }
    std::error_code made;
    // With the error_code given, a failure is returned as text, not thrown.
    std::filesystem::create_directories(wanted, made);
    return made ? made.message() : std::string();
}

void OutputDirectory::checkNotSpecial(const std::string& name) const {
    if (special_ != SpecialFiles::Refused) return;
    struct stat st {};
    // A name that isn't there yet passes. The name itself is examined, so a link is seen as a
    // link, not as what it leads to.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    const char* what = S_ISFIFO(st.st_mode)   ? "a FIFO (named pipe)"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                     : nullptr;
    if (what)
        throw OutputError("cannot write " + (path_ / name).string() + ": it is " + what +
                          ", not a file; the files of an output folder are never written into one");
}

void OutputDirectory::checkInPlace() const {
    struct stat st {};
    // An inode number is unique only within its device, so both must match.
    if (::stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
        throw OutputError("the output folder " + path_.string() +
                          " was replaced while converting; nothing was written to it");
}

} // namespace sdc::conv
