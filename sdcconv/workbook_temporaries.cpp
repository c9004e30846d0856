#include "workbook_temporaries.h"

#include "interruption.h"
#include "output_budget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sdc::conv {

namespace {

thread_local WorkbookTemporaries* tCurrent = nullptr;

// Descriptors the temporaries of every workbook hold at once, past which the
// one used longest ago is parked: half of what the process may open, the
// other half left to inputs, outputs and the library's own moments.
size_t openTemporariesAllowed() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return std::max<size_t>(4, std::min<rlim_t>(limit.rlim_cur / 2, 4096));
}

struct Temporary {
    std::mutex mutex;
    WorkbookTemporaries* owner;
    int fd = -1;
    bool parkable = false; // made without a name, so it can be given one
    std::string parked;    // its name in the parking directory, once parked
    off64_t position = 0;
    std::FILE* file = nullptr; // the stream that stands in for it
    std::string mode;          // the stream's, as the library asked
    bool renewing = false;     // its stream is being closed to be made again
    // Written under the file's own lock, read under the pool's to choose
    // what to park: only an ordering hint, so atomic is enough.
    std::atomic<uint64_t> lastUse{0};
};

struct Pool {
    std::mutex mutex;
    std::vector<Temporary*> open;
    // Every temporary not yet closed. The library does not close a sheet's
    // file when a workbook is given up: its files outlive their workbook,
    // orphaned (their descriptors and names go with the workbook).
    std::unordered_map<std::FILE*, Temporary*> all; // by their streams
    std::atomic<uint64_t> clock{0};
    // The private directory the library makes its temporaries in and ours
    // are parked in (0700: no one else can put a name in it), made with the
    // first workbook; emptied and removed on Ctrl-C.
    int scratch = -1;
    std::string scratchPath;
    uint64_t names = 0;
    const size_t allowed = openTemporariesAllowed();
};

Pool& pool() {
    static auto* p = new Pool; // used until the program ends
    return *p;
}

void removeScratchDirectory() {
    Pool& p = pool();
    if (!p.scratchPath.empty()) ::rmdir(p.scratchPath.c_str());
}

// With the pool locked: the scratch directory's path, empty when it cannot be made.
const std::string& scratchDirectory(const std::string& base) {
    Pool& p = pool();
    if (p.scratch >= 0) return p.scratchPath;
    std::string path = base + "/sdcconv-XXXXXX";
    if (!::mkdtemp(path.data())) return p.scratchPath;
    p.scratch = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.scratch < 0) {
        ::rmdir(path.c_str());
        return p.scratchPath;
    }
    p.scratchPath = path;
    std::lock_guard names(TemporaryNames::lock());
    TemporaryNames::addScratchDirectory(path);
    std::atexit(removeScratchDirectory);
    return p.scratchPath;
}

// With the pool and t locked: gives t's descriptor up.
bool park(Temporary& t) {
    Pool& p = pool();
    if (t.parked.empty()) {
        if (p.scratch < 0) return false;
        std::string name = "parked-" + std::to_string(++p.names);
        if (::linkat(t.fd, "", p.scratch, name.c_str(), AT_EMPTY_PATH) != 0 &&
            ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(t.fd)).c_str(), p.scratch, name.c_str(),
                     AT_SYMLINK_FOLLOW) != 0)
            return false;
        t.parked = std::move(name);
    }
    ::close(t.fd);
    t.fd = -1;
    p.open.erase(std::find(p.open.begin(), p.open.end(), &t));
    return true;
}

// With the pool locked: parks the files used longest ago until there is
// room for one more, leaving keep alone.
void makeRoom(const Temporary* keep) {
    Pool& p = pool();
    while (p.open.size() >= p.allowed) {
        std::vector<Temporary*> candidates;
        for (Temporary* t : p.open)
            if (t != keep && t->parkable) candidates.push_back(t);
        std::sort(candidates.begin(), candidates.end(),
                  [](const Temporary* a, const Temporary* b) { return a->lastUse.load(std::memory_order_relaxed) < b->lastUse.load(std::memory_order_relaxed); });
        bool parked = false;
        for (Temporary* t : candidates) {
            std::unique_lock victim(t->mutex, std::try_to_lock);
            if (victim && park(*t)) {
                parked = true;
                break;
            }
        }
        if (!parked) return; // every file busy: one more descriptor for a while
    }
}

// With the pool and t locked: its descriptor and its name go.
void release(Temporary& t) {
    Pool& p = pool();
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
        p.open.erase(std::find(p.open.begin(), p.open.end(), &t));
    }
    if (!t.parked.empty()) ::unlinkat(p.scratch, t.parked.c_str(), 0);
    t.parked.clear();
}

// With t locked: its descriptor, opened again if it was parked.
bool reopen(Temporary& t) {
    t.lastUse.store(++pool().clock, std::memory_order_relaxed);
    if (t.fd >= 0) return true;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    makeRoom(&t);
    t.fd = ::openat(p.scratch, t.parked.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (t.fd < 0) {
        t.owner->failed(errno);
        return false;
    }
    p.open.push_back(&t);
    return true;
}

ssize_t readTemporary(void* cookie, char* buffer, size_t size) {
    auto& t = *static_cast<Temporary*>(cookie);
    std::lock_guard lock(t.mutex);
    if (!t.owner) return 0; // an orphan is empty
    if (!reopen(t)) return -1;
    const ssize_t n = ::pread(t.fd, buffer, size, t.position);
    if (n < 0) {
        t.owner->failed(errno);
        return -1;
    }
    t.position += n;
    return n;
}

ssize_t writeTemporary(void* cookie, const char* buffer, size_t size) {
    auto& t = *static_cast<Temporary*>(cookie);
    std::lock_guard lock(t.mutex);
    if (!t.owner) return ssize_t(size); // an orphan takes what it is given, to no end
    if (t.owner->budget() && !t.owner->budget()->take(size)) {
        t.owner->failed(EFBIG);
        return 0;
    }
    if (!reopen(t)) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(t.fd, buffer + done, size - done, t.position);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            t.owner->failed(n < 0 ? errno : ENOSPC);
            break;
        }
        done += size_t(n);
        t.position += n;
    }
    return ssize_t(done);
}

int seekTemporary(void* cookie, off64_t* offset, int whence) {
    auto& t = *static_cast<Temporary*>(cookie);
    std::lock_guard lock(t.mutex);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = t.position;
    } else if (whence == SEEK_END && t.owner) {
        struct stat st {};
        if (!reopen(t) || ::fstat(t.fd, &st) != 0) return -1;
        base = st.st_size;
    }
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    t.position = base + *offset;
    *offset = t.position;
    return 0;
}

int closeTemporary(void* cookie) {
    auto* t = static_cast<Temporary*>(cookie);
    {
        Pool& p = pool();
        std::lock_guard own(t->mutex);
        std::lock_guard lock(p.mutex);
        p.all.erase(t->file);
        if (t->renewing) return 0; // the file stays, for the stream made again
        release(*t);
    }
    delete t;
    return 0;
}

constexpr cookie_io_functions_t kTemporaryIo{readTemporary, writeTemporary, seekTemporary, closeTemporary};

// A stream for t, listed by it; null when none can be made.
std::FILE* openStream(Temporary* t) {
    std::FILE* file = ::fopencookie(t, t->mode.c_str(), kTemporaryIo);
    if (!file) return nullptr;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    t->file = file;
    p.all.emplace(file, t);
    return file;
}

} // namespace

WorkbookTemporaries::WorkbookTemporaries(OutputBudget* budget) : budget_(budget) {
    const char* tmpdir = std::getenv("TMPDIR");
    base_ = tmpdir && *tmpdir ? tmpdir : "/tmp";
    std::lock_guard lock(pool().mutex);
    directory_ = scratchDirectory(base_);
    if (directory_.empty()) directory_ = base_;
}

WorkbookTemporaries::~WorkbookTemporaries() {
    // Found under the pool's lock, then each released under its own lock and
    // the pool's, in the order every other use of a file takes them. No
    // other thread closes this workbook's files meanwhile.
    Pool& p = pool();
    std::vector<Temporary*> mine;
    {
        std::lock_guard lock(p.mutex);
        for (auto& [file, t] : p.all)
            if (t->owner == this) mine.push_back(t);
    }
    for (Temporary* t : mine) {
        std::lock_guard own(t->mutex);
        std::lock_guard lock(p.mutex);
        release(*t);
        t->owner = nullptr;
    }
}

void WorkbookTemporaries::failed(int error) {
    int none = 0;
    error_.compare_exchange_strong(none, error ? error : EIO);
}

std::string WorkbookTemporaries::problem() const {
    if (error_)
        return "the workbook's temporary files in " + base_ + " could not be written: " +
               std::strerror(error_);
    if (!libraryMessage_.empty()) return "the workbook library failed: " + libraryMessage_;
    return {};
}

WorkbookTemporaries::Scope::Scope(WorkbookTemporaries& temporaries) : previous_(tCurrent) {
    tCurrent = &temporaries;
}

WorkbookTemporaries::Scope::~Scope() {
    tCurrent = previous_;
}

std::FILE* WorkbookTemporaries::adopt(int fd, const char* mode) {
    WorkbookTemporaries* owner = tCurrent;
    if (!owner) return nullptr;
    auto* t = new Temporary;
    t->owner = owner;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        makeRoom(nullptr);
        // The library's own file, which it removes by name at once, cannot
        // be parked; one of our own without a name can, but costs more to
        // make: ours only once half the descriptors allowed are taken.
        const int own = p.open.size() < p.allowed / 2
                            ? -1
                            : ::open(owner->directory().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (own >= 0) {
            ::close(fd);
            t->fd = own;
            t->parkable = true;
        } else {
            t->fd = fd;
        }
        t->lastUse.store(++p.clock, std::memory_order_relaxed);
        p.open.push_back(t);
    }
    t->mode = mode;
    std::FILE* file = openStream(t);
    if (!file) closeTemporary(t);
    return file;
}

void WorkbookTemporaries::putInClosingOrder(std::span<std::FILE** const> streams) {
    // The C library keeps every stream on one list, newest first, and
    // closing one walks the list to it. The workbook closes its sheets'
    // files oldest first, so each close walked past every later sheet's
    // (64,000 sheets: most of the run). Closed newest first and made again
    // in the other order, the file closed next is always at the list's head.
    std::vector<Temporary*> files(streams.size(), nullptr);
    for (size_t i = streams.size(); i-- > 0;) {
        std::FILE* stream = *streams[i];
        Temporary* t = nullptr;
        {
            std::lock_guard lock(pool().mutex);
            auto found = pool().all.find(stream);
            if (found != pool().all.end() && found->second->owner == this) t = found->second;
        }
        if (!t || std::fflush(stream) != 0) continue; // left as it is
        t->renewing = true;
        std::fclose(stream);
        t->renewing = false;
        files[i] = t;
    }
    for (size_t i = streams.size(); i-- > 0;) {
        if (!files[i]) continue;
        *streams[i] = openStream(files[i]);
        if (!*streams[i]) {
            failed(errno);
            std::lock_guard own(files[i]->mutex);
            std::lock_guard lock(pool().mutex);
            release(*files[i]);
            delete files[i];
        }
    }
}

bool WorkbookTemporaries::takeMessage(std::FILE* stream, const char* format, va_list arguments) {
    WorkbookTemporaries* owner = tCurrent;
    if (!owner || stream != stderr) return false;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    if (message.starts_with("[ERROR]")) message.erase(0, 7);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    while (!message.empty() && message.front() == ' ') message.erase(0, 1);
    if (owner->libraryMessage_.empty()) owner->libraryMessage_ = message;
    return true;
}

} // namespace sdc::conv
