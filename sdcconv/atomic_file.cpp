#include "atomic_file.h"

#include "interruption.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Links the file open at fd under name in directory.
int linkDescriptor(int fd, int directory, const std::string& name) {
    if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1; // ENOENT: the privilege AT_EMPTY_PATH needs is missing
    // Without AT_SYMLINK_FOLLOW the entry in /proc itself would be linked, not the file it leads
    // to.
    return ::linkat(AT_FDCWD, descriptorPath(fd).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Errors taken to mean that O_TMPFILE does not work here. The constructor then tries a named file;
// on others, such as EACCES, it fails at once.
bool noNamelessFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

} // namespace

AtomicFile::AtomicFile(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing)
    : directory_(std::move(directory)), name_(std::move(name)), target_(directory_->path() / name_),
      existing_(existing) {
    const int dir = directory_->fd();
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && noNamelessFiles(errno)) {
        std::lock_guard lock(TemporaryNames::lock());
        if (const int error = claimFolder(dir)) fail("write", error);
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary_ = temporaryName();
            fd = ::openat(dir, temporary_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd >= 0) {
            TemporaryNames::add(dir, temporary_);
        } else {
            const int error = errno;
            temporary_.clear();
            releaseFolder(dir);
            errno = error;
        }
    }
    if (fd < 0) fail("write", errno);
    struct stat st {};
    ::fstat(fd, &st);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        abandon();
        fail("write", error);
    }
}

AtomicFile::~AtomicFile() {
    abandon();
}

void AtomicFile::fail(const std::string& what, int error) {
    throw OutputError("cannot " + what + " " + target().string() + ": " + std::strerror(error));
}

// Lets the file be opened again even while it has no name; empty once the stream is closed.
std::string AtomicFile::reopenPath() const {
    return file_ ? descriptorPath(::fileno(file_)) : std::string();
}

std::string AtomicFile::temporaryName() const {
    // Hidden and marked with this process, so that a crash leaves an obvious
    // leftover that a later run removes, never a file that looks finished.
    return conv::temporaryName(name_, directory_->nameMax());
}

void AtomicFile::flush() {
    // A parked file was flushed before closing, so size_ already holds its length.
    if (!file_) return;
    struct stat st {};
    if (std::fflush(file_) != 0 || std::ferror(file_) || ::fstat(::fileno(file_), &st) != 0) {
        const int error = errno;
        abandon();
        fail("write", error);
    }
    size_ = st.st_size;
}

void AtomicFile::checkIsOurs(const std::string& name) const {
    struct stat st {};
    // A parked file holds no descriptor, so its inode number may be given to
    // another file once its name is gone: the type, the links and the size
    // must be those of the file written too.
    if (::fstatat(directory_->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device_ ||
        st.st_ino != inode_ || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size != size_)
        throw OutputError("cannot write " + target().string() +
                          ": its temporary file was replaced by another while it was written");
}

void AtomicFile::nameTemporarily() {
    if (const int error = claimFolder(directory_->fd())) {
        abandon();
        fail("write", error);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = temporaryName();
        if (linkDescriptor(::fileno(file_), directory_->fd(), temporary_) == 0) {
            TemporaryNames::add(directory_->fd(), temporary_);
            return;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    temporary_.clear();
    releaseFolder(directory_->fd());
    abandon();
    fail("write", error);
}

// Frees the descriptor while the output waits for commit. A nameless file needs a name first, as
// it would vanish with its last descriptor.
void AtomicFile::park() {
    flush();
    if (file_ && temporary_.empty()) {
        std::lock_guard lock(TemporaryNames::lock());
        nameTemporarily();
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void AtomicFile::renameIntoPlace() {
    const int dir = directory_->fd();
    checkIsOurs(temporary_);
    int renamed;
    if (existing_ == Existing::Keep) {
        renamed = ::renameat2(dir, temporary_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) {
            abandon();
            throw OutputExists(target().string() + " exists; kept as it is (--no-clobber)");
        }
    } else {
        renamed = ::renameat(dir, temporary_.c_str(), dir, name_.c_str());
    }
    if (renamed != 0) {
        const int error = errno;
        abandon();
        fail("write", error);
    }
    TemporaryNames::remove(dir, temporary_);
    temporary_.clear();
    releaseFolder(dir);
    try {
        checkIsOurs(name_);
    } catch (const OutputError&) {
        ::unlinkat(dir, name_.c_str(), 0); // another's file, renamed in our stead: its name goes
        throw;
    }
}

void AtomicFile::commit() {
    // Tested before abandoned_, because a copy into a device sets both flags and a second commit
    // must still do nothing.
    if (committed_) return;
    if (abandoned_) throw OutputError("cannot write " + target().string() + ": the output was abandoned");
    flush();
    directory_->checkInPlace();
    {
        std::lock_guard lock(TemporaryNames::lock());
        if (temporary_.empty() && existing_ == Existing::Keep) {
            // Linking a file without a name never replaces what is there.
            if (linkDescriptor(::fileno(file_), directory_->fd(), name_) != 0) {
                const int error = errno;
                abandon();
                if (error == EEXIST) throw OutputExists(target().string() + " exists; kept as it is (--no-clobber)");
                fail("write", error);
            }
        } else if (!writeIntoDevice()) {
            // Linking cannot replace an existing file but renaming can, so a nameless file takes a
            // temporary name first.
            if (temporary_.empty()) nameTemporarily();
            renameIntoPlace();
        }
        // From here on abandon, and with it the destructor, leaves the output alone.
        committed_ = true;
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

namespace {

// A name that stands for one of the process's own descriptors: /dev/stdout
// and the like (a link into /proc/self/fd), or a name inside /dev/fd or
// /proc/self/fd itself.
bool namesDescriptor(int dir, const std::string& name, const std::filesystem::path& directory) {
    // Normalising keeps a trailing slash, hence both spellings.
    const std::string in = directory.lexically_normal().string();
    if (in == "/dev/fd" || in == "/proc/self/fd" || in == "/dev/fd/" || in == "/proc/self/fd/") return true;
    char target[64];
    // readlinkat adds no terminator, so n gives the length. A longer target comes back cut, which
    // does not matter for comparing prefixes.
    const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string link(target, size_t(n));
    return link.starts_with("/proc/self/fd/") || link.starts_with("/dev/fd/");
}

} // namespace

bool AtomicFile::writeIntoDevice() {
    const int dir = directory_->fd();
    if (directory_->specialFiles() == SpecialFiles::Refused) {
        // A name chosen in an output folder: a special file there is refused,
        // and whatever comes in its place later is renamed over, never opened.
        try {
            directory_->checkNotSpecial(name_);
        } catch (const OutputError&) {
            abandon();
            throw;
        }
        return false;
    }
    auto isDevice = [](const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); };
    struct stat st {};
    if (::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // A descriptor's name (-o /dev/stdout) is written into, whatever it
    // leads to: never replaced, as a link elsewhere would be.
    const bool descriptor = S_ISLNK(st.st_mode) && namesDescriptor(dir, name_, directory_->path());
    if (!isDevice(st) && !descriptor) return false;
    const int out = ::openat(dir, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (descriptor ? 0 : O_NOFOLLOW));
    if (out < 0) fail("write", errno);
    const bool intoFile = descriptor && ::fstat(out, &st) == 0 && S_ISREG(st.st_mode);
    if (!intoFile && (::fstat(out, &st) != 0 || !isDevice(st))) {
        ::close(out);
        if (descriptor) fail("write", EINVAL);
        return false; // replaced since: renamed over as any file
    }
    if (intoFile && ::ftruncate(out, 0) != 0) {
        const int error = errno;
        ::close(out);
        fail("write", error);
    }
    const int in = file_ ? ::dup(::fileno(file_)) : ::openat(dir, temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int error = in < 0 ? errno : 0;
    char buffer[1 << 16];
    for (off_t at = 0; !error && at < size_;) {
        const ssize_t n = ::pread(in, buffer, size_t(std::min<off_t>(sizeof buffer, size_ - at)), at);
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        for (ssize_t done = 0; !error && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) error = w < 0 ? errno : EIO;
            else done += w;
        }
        at += n;
    }
    if (in >= 0) ::close(in);
    if (::close(out) != 0 && !error) error = errno;
    abandon(); // the file written is no longer needed, whatever became of the copy
    if (error) fail("write", error);
    return true;
}

void AtomicFile::abandon() {
    if (committed_ || abandoned_) return;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        std::lock_guard lock(TemporaryNames::lock());
        ::unlinkat(directory_->fd(), temporary_.c_str(), 0);
        TemporaryNames::remove(directory_->fd(), temporary_);
        temporary_.clear();
        releaseFolder(directory_->fd());
    }
    abandoned_ = true;
}

} // namespace sdc::conv
