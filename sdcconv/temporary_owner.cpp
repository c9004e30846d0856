#include "temporary_owner.h"

#include "atomic_file.h"
#include "interruption.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

constexpr const char* kPart = ".part-";
constexpr const char* kJournal = ".journal";
constexpr const char* kPrevious = ".previous";
constexpr const char* kLockStart = ".sdcconv-";
constexpr const char* kLockEnd = ".lock";

std::string randomLetters(size_t count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[16];
    if (::getrandom(random, count, 0) != ssize_t(count))
        for (size_t i = 0; i < count; ++i) random[i] = static_cast<unsigned char>(std::rand());
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters += kLetters[random[i] % 62];
    return letters;
}

std::string base36(uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    } while (value);
    return digits;
}

// When this process started, in clock ticks after the machine started (0 if
// not known): with the process id, what tells it from a later process of
// the same id.
uint64_t startTime() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

// "p" pid "t" start time "r" four random letters (lower case and digits).
bool isOwner(std::string_view tag) {
    auto digits = [](std::string_view s, bool letters) {
        if (s.empty()) return false;
        for (char c : s)
            if (!(c >= '0' && c <= '9') && !(letters && c >= 'a' && c <= 'z')) return false;
        return true;
    };
    // The start time's digits may hold a 't' or an 'r' too: the pid's end at
    // the first 't', the random letters are the last four.
    if (tag.size() < 8) return false;
    const size_t t = tag.find('t'), r = tag.size() - 5;
    return tag[0] == 'p' && tag[r] == 'r' && t < r &&
           digits(tag.substr(1, t - 1), false) && digits(tag.substr(t + 1, r - t - 1), true) &&
           tag.size() - r - 1 == 4 && digits(tag.substr(r + 1), true);
}

// The owner of a temporary name, a journal's or a lock file's; empty for any other name.
struct NameParts {
    std::string owner;
    bool journal = false, lock = false;
};

NameParts partsOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return {};
    if (name.starts_with(kLockStart) && name.ends_with(kLockEnd)) {
        const std::string_view owner =
            name.substr(std::strlen(kLockStart), name.size() - std::strlen(kLockStart) - std::strlen(kLockEnd));
        return isOwner(owner) ? NameParts{std::string(owner), false, true} : NameParts{};
    }
    const size_t part = name.rfind(kPart);
    if (part == std::string_view::npos) return {};
    std::string_view rest = name.substr(part + std::strlen(kPart));
    const bool journal = rest.ends_with(kJournal);
    if (journal) rest.remove_suffix(std::strlen(kJournal));
    else if (rest.ends_with(kPrevious)) rest.remove_suffix(std::strlen(kPrevious)); // a temporary too
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size()) return {};
    const std::string_view owner = rest.substr(0, dash), random = rest.substr(dash + 1);
    for (char c : random)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return isOwner(owner) ? NameParts{std::string(owner), journal, false} : NameParts{};
}

std::string lockName(const std::string& owner) {
    return kLockStart + owner + kLockEnd;
}

// This process as an owner: its name, and the lock it holds in each folder
// it made a temporary name in. A child made by fork starts afresh.
struct Owner {
    struct Claim {
        int directory; // our own descriptor of the folder
        int lock;
        size_t users;  // temporaries and journals named there now
    };
    std::mutex mutex;
    pid_t pid = 0;
    std::string tag;
    std::map<std::pair<dev_t, ino_t>, Claim> claims;

    // With mutex held.
    void renew() {
        if (pid == ::getpid()) return;
        pid = ::getpid();
        tag = "p" + std::to_string(pid) + "t" + base36(startTime()) + "r";
        for (char c : randomLetters(4)) tag += char(std::tolower(static_cast<unsigned char>(c)));
        claims.clear(); // a parent's: its locks stay its own
    }

    ~Owner() {
        if (pid != ::getpid()) return;
        const std::string name = lockName(tag);
        for (const auto& [key, claim] : claims) {
            ::unlinkat(claim.directory, name.c_str(), 0);
            ::close(claim.lock);
            ::close(claim.directory);
        }
    }
};

Owner& owner() {
    static Owner me;
    return me;
}

// Whether the owner of a lock file has ended: the file is gone, or its lock
// can be taken (then held, through lockFd, until the caller closes it).
enum class Judged { Ended, Running, Unknown };

// Opens a lock file or a journal for reading when it is a regular file of
// this user's; -1 otherwise (errno ENOENT when there is none). Never waits:
// a FIFO planted at such a name would hold an open for reading forever.
int openOwnFile(int directory, const std::string& name) {
    const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return fd;
    ::close(fd);
    errno = EPERM;
    return -1;
}
Judged judge(int directory, const std::string& owner, int& lockFd) {
    lockFd = openOwnFile(directory, lockName(owner));
    if (lockFd < 0) return errno == ENOENT ? Judged::Ended : Judged::Unknown;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return Judged::Ended;
    const Judged judged = errno == EWOULDBLOCK ? Judged::Running : Judged::Unknown;
    ::close(lockFd);
    lockFd = -1;
    return judged;
}

} // namespace

const std::string& temporaryOwner() {
    Owner& me = owner();
    std::lock_guard lock(me.mutex);
    me.renew();
    return me.tag;
}

int claimFolder(int directory) {
    Owner& me = owner();
    std::lock_guard names(TemporaryNames::lock()); // taken before the owner's, as every caller does
    std::lock_guard lock(me.mutex);
    me.renew();
    struct stat folder {};
    if (::fstat(directory, &folder) != 0) return errno;
    const auto key = std::make_pair(folder.st_dev, folder.st_ino);
    if (const auto claim = me.claims.find(key); claim != me.claims.end()) {
        ++claim->second.users;
        return 0;
    }
    const std::string name = lockName(me.tag);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        // Another run may have judged the file abandoned before it was
        // locked, and removed it: the name must still be this file.
        struct stat made {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &made) == 0 &&
            ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && made.st_ino == named.st_ino &&
            made.st_dev == named.st_dev) {
            const int own = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
            me.claims[key] = {own, fd, 1};
            TemporaryNames::add(own, name); // gone on Ctrl-C too
            return 0;
        }
        ::close(fd);
    }
    return ENOLCK;
}

void releaseFolder(int directory) {
    Owner& me = owner();
    std::lock_guard lock(me.mutex);
    struct stat folder {};
    if (me.pid != ::getpid() || ::fstat(directory, &folder) != 0) return;
    const auto claim = me.claims.find({folder.st_dev, folder.st_ino});
    if (claim == me.claims.end() || --claim->second.users != 0) return;
    const std::string name = lockName(me.tag);
    ::unlinkat(claim->second.directory, name.c_str(), 0);
    TemporaryNames::remove(claim->second.directory, name);
    ::close(claim->second.lock);
    ::close(claim->second.directory);
    me.claims.erase(claim);
}

std::string temporaryName(const std::string& name, size_t nameMax, const std::string& kind) {
    const std::string suffix = kPart + temporaryOwner() + "-" + randomLetters(6) + kind;
    const size_t room = nameMax > suffix.size() + 1 ? nameMax - 1 - suffix.size() : 0;
    size_t keep = std::min(room, name.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + suffix;
}

std::string writeJournal(int directory, const std::string& name, size_t nameMax,
                         const std::vector<JournalEntry>& entries) {
    std::lock_guard lock(TemporaryNames::lock());
    if (const int error = claimFolder(directory))
        throw OutputError(std::string("cannot write in the output folder: ") + std::strerror(error));
    std::string text;
    for (const JournalEntry& e : entries) {
        text += std::to_string(e.device) + " " + std::to_string(e.inode) + " " + std::to_string(e.size) + " " +
                std::to_string(e.name.size()) + " " + e.name;
        if (!e.previous.empty()) text += " " + std::to_string(e.previous.size()) + " " + e.previous;
        text += "\n";
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string journal = temporaryName(name, nameMax, kJournal);
        const int fd = ::openat(directory, journal.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        TemporaryNames::addJournal(directory, journal);
        bool written = true;
        for (size_t done = 0; written && done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            done += n > 0 ? size_t(n) : 0;
        }
        const int error = errno;
        if (::close(fd) != 0) written = false;
        if (written) return journal;
        TemporaryNames::removeJournal(directory, journal);
        ::unlinkat(directory, journal.c_str(), 0);
        errno = error;
        break;
    }
    const int error = errno;
    releaseFolder(directory);
    errno = error;
    throw OutputError(std::string("cannot write in the output folder: ") + std::strerror(errno));
}

std::string keepPrevious(int directory, const std::string& name, size_t nameMax) {
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return {};
    std::lock_guard lock(TemporaryNames::lock());
    if (claimFolder(directory) != 0) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string previous = temporaryName(name, nameMax, kPrevious);
        if (::linkat(directory, name.c_str(), directory, previous.c_str(), 0) == 0) {
            TemporaryNames::add(directory, previous);
            return previous;
        }
        if (errno != EEXIST) break;
    }
    releaseFolder(directory);
    return {};
}

void dropPrevious(int directory, const std::string& previous) {
    if (previous.empty()) return;
    std::lock_guard lock(TemporaryNames::lock());
    ::unlinkat(directory, previous.c_str(), 0);
    TemporaryNames::remove(directory, previous);
    releaseFolder(directory);
}

namespace {

// "length text" at the front of rest, the length in decimal: the text, and
// rest moved past it; nothing when rest does not begin so.
std::optional<std::string> countedText(std::string_view& rest) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != ' ') return std::nullopt;
    const size_t length = std::stoul(std::string(rest.substr(0, digits)));
    if (rest.size() - digits - 1 < length) return std::nullopt;
    std::string text(rest.substr(digits + 1, length));
    rest.remove_prefix(digits + 1 + length);
    return text;
}

bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

Undone undoJournal(int directory, const std::string& journal) {
    Undone undone;
    // Another user's journal, or anything else at its name, is left alone.
    const int fd = openOwnFile(directory, journal);
    if (fd < 0) return undone;
    std::string text;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    // "dev ino size length name", then " length previous" where the file
    // replaced one, a line each.
    for (std::string_view rest = text; !rest.empty();) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        unsigned long long device = 0, inode = 0, size = 0;
        int used = 0;
        const std::string head(line.substr(0, std::min<size_t>(line.size(), 80)));
        if (std::sscanf(head.c_str(), "%llu %llu %llu %n", &device, &inode, &size, &used) != 3) break;
        line.remove_prefix(size_t(used));
        const std::optional<std::string> name = countedText(line);
        if (!name || !plainName(*name)) break;
        std::optional<std::string> previous;
        if (line.starts_with(' ')) {
            line.remove_prefix(1);
            previous = countedText(line);
            if (!previous || !plainName(*previous)) break;
        }
        struct stat st {}, kept {};
        const bool ours = ::fstatat(directory, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                          st.st_dev == dev_t(device) && st.st_ino == ino_t(inode) && st.st_size == off_t(size) &&
                          st.st_nlink == 1;
        const bool hasPrevious = previous && ::fstatat(directory, previous->c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISREG(kept.st_mode);
        if (ours && hasPrevious && ::renameat(directory, previous->c_str(), directory, name->c_str()) == 0)
            ++undone.restored;
        else if (ours && ::unlinkat(directory, name->c_str(), 0) == 0)
            ++undone.removed;
        // Not replaced yet (or no longer ours): the earlier file's second name goes.
        if (hasPrevious) ::unlinkat(directory, previous->c_str(), 0);
    }
    ::unlinkat(directory, journal.c_str(), 0);
    return undone;
}

Abandoned removeAbandoned(int directory) {
    Abandoned removed;
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return removed;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return removed;
    }
    std::map<std::string, std::vector<std::string>> files, journals; // by owner
    std::set<std::string> locks;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') continue;
        const NameParts parts = partsOf(entry->d_name);
        if (parts.owner.empty()) continue;
        if (parts.lock) locks.insert(parts.owner);
        else (parts.journal ? journals : files)[parts.owner].push_back(entry->d_name);
    }
    ::closedir(dir);

    const std::string& me = temporaryOwner();
    std::set<std::string> owners = locks;
    for (const auto& [o, names] : files) owners.insert(o);
    for (const auto& [o, names] : journals) owners.insert(o);
    for (const std::string& o : owners) {
        if (o == me) continue;
        int lock = -1;
        if (judge(directory, o, lock) != Judged::Ended) continue;
        // The document it was putting in place first, then its temporaries.
        for (const std::string& journal : journals[o]) {
            const int fd = openOwnFile(directory, journal);
            if (fd < 0) continue;
            ::close(fd);
            const Undone undone = undoJournal(directory, journal);
            removed.unfinished += undone.removed + undone.restored;
            removed.restored += undone.restored;
            ++removed.temporaries;
        }
        for (const std::string& name : files[o])
            if (::unlinkat(directory, name.c_str(), 0) == 0) ++removed.temporaries;
        if (lock >= 0) {
            if (::unlinkat(directory, lockName(o).c_str(), 0) == 0) ++removed.temporaries;
            ::close(lock);
        }
    }
    return removed;
}

Abandoned removeAbandonedOnce(int directory) {
    static std::mutex mutex;
    static std::set<std::pair<dev_t, ino_t>> cleaned;
    struct stat folder {};
    if (::fstat(directory, &folder) != 0) return {};
    {
        std::lock_guard lock(mutex);
        if (!cleaned.insert({folder.st_dev, folder.st_ino}).second) return {};
    }
    return removeAbandoned(directory);
}

std::string abandonedText(const Abandoned& removed, const std::string& folder) {
    if (!removed.any()) return {};
    auto count = [](uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "removed ";
    if (removed.temporaries) text += count(removed.temporaries, "temporary file", "temporary files");
    if (removed.temporaries && removed.unfinished) text += " and ";
    if (removed.unfinished)
        text += count(removed.unfinished, "file", "files") + " of documents whose conversion was stopped before all of "
                "their files were in place" +
                (removed.restored ? " (" + count(removed.restored, "earlier file", "earlier files") + " put back)" : "");
    return text + ", left in " + folder + " by runs that ended unfinished";
}

} // namespace sdc::conv
