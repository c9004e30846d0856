#include "host/compound/compound_file.h"

#include "host/compound/compound_format.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::host {

// The sector tables are copied out of the file as they lie.
static_assert(std::endian::native == std::endian::little);

using namespace cfb;

namespace {

constexpr uint64_t kWholeFileLimit = 1 << 20;
// An embedded object's storage holds a few streams; a walk below the root
// stops after this many entries.
constexpr size_t kMostChildrenBelowRoot = 256;

[[noreturn]] void notCompoundFile() {
    throw StorageError(StorageError::Kind::NotStructuredStorage, "not an OLE2 compound file");
}
[[noreturn]] void damaged(const char* what) {
    throw StorageError(StorageError::Kind::NotStructuredStorage, std::string("damaged OLE2 compound file: ") + what);
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

// Appends a piece of a stream, joined to the last run when it follows on in the file.
void addPiece(CompoundFile::StreamInfo& stream, uint64_t fileOffset, uint64_t length) {
    auto& runs = stream.runs;
    if (!runs.empty() && runs.back().fileOffset + runs.back().length == fileOffset) {
        runs.back().length += length;
    } else {
        if (runs.size() == runs.capacity()) {
            const size_t more = std::max<size_t>(4, runs.capacity());
            stream.memory.add(more * sizeof(CompoundFile::StreamInfo::Run));
            runs.reserve(runs.capacity() + more);
        }
        runs.push_back({stream.size, fileOffset, length});
    }
    stream.size += length;
}

bool readFully(int fd, uint64_t offset, void* out, size_t n) {
    auto* to = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, to + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false; // an error, or the file shrank meanwhile
        done += size_t(got);
    }
    return true;
}

} // namespace

CompoundFile::CompoundFile(const std::string& path, MemoryBudget* memory) : memory_(memory), held_(hold()) {
    openFile(path);
    try {
        parseHeader();
        loadFat();
        loadDirectory();
        loadMiniStream();
        collectRootChildren(u32(&directory_[kEntryChild]));
    } catch (...) {
        if (fd_ >= 0) ::close(fd_);
        throw;
    }
}

CompoundFile::~CompoundFile() {
    if (fd_ >= 0) ::close(fd_);
}

void CompoundFile::openFile(const std::string& path) {
    // Non-blocking, so that a FIFO is refused by fstat instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw StorageError(StorageError::Kind::NotFound, "no such file");
        throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
    }
    fd_ = fd;
    try {
        struct stat info;
        if (::fstat(fd, &info) != 0) throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
        if (S_ISDIR(info.st_mode)) throw StorageError(StorageError::Kind::IsDirectory, "is a directory");
        if (!S_ISREG(info.st_mode)) throw StorageError(StorageError::Kind::NotRegularFile, "not a regular file");
        fileSize_ = uint64_t(info.st_size);
        if (fileSize_ < sizeof kSignature) notCompoundFile();
        // Most documents are small and come in batches: one read each then. A
        // large one is read where needed instead of being copied twice.
        if (fileSize_ <= kWholeFileLimit) {
            held_.add(fileSize_);
            whole_ = std::make_unique_for_overwrite<uint8_t[]>(fileSize_);
            const bool read = readFully(fd, 0, whole_.get(), fileSize_);
            ::close(fd);
            fd_ = -1;
            if (!read) throw StorageError(StorageError::Kind::CannotRead, "cannot read the file");
        }
    } catch (...) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw;
    }
}

bool CompoundFile::readAt(uint64_t offset, void* out, size_t n) const {
    if (offset > fileSize_ || n > fileSize_ - offset) return false;
    if (!whole_) return readFully(fd_, offset, out, n);
    std::memcpy(out, whole_.get() + offset, n);
    return true;
}

void CompoundFile::parseHeader() {
    const uint8_t* h = header_;
    if (!readAt(0, header_, size_t(std::min<uint64_t>(fileSize_, kHeaderSize))))
        throw StorageError(StorageError::Kind::CannotRead, "cannot read the file");
    if (std::memcmp(h, kSignature, sizeof kSignature) != 0) notCompoundFile();
    // Past the signature every refusal says what is damaged.
    if (fileSize_ < kHeaderSize) damaged("it ends inside its header");
    if (u16(h + kByteOrder) != kByteOrderMark) damaged("its header's byte order mark is wrong");
    sectorShift_ = u16(h + kSectorShift);
    if (sectorShift_ != 9 && sectorShift_ != 12) damaged("its header gives a sector size no compound file has");
    if (u16(h + kMiniSectorShift) != 6) damaged("its header gives a small sector size no compound file has");
    sectorSize_ = 1u << sectorShift_;
    // The header takes the whole first sector.
    if (fileSize_ < sectorSize_) damaged("it ends inside its header");
    const uint64_t sectors = (fileSize_ - sectorSize_ + sectorSize_ - 1) >> sectorShift_;
    sectorCount_ = uint32_t(std::min<uint64_t>(sectors, 0xFFFFFFFA));
    // Which streams lie in the mini stream follows from this limit, which
    // every compound file sets to 4096: another one reads streams from the
    // wrong sectors.
    miniCutoff_ = u32(h + kMiniCutoff);
    if (miniCutoff_ != kMiniStreamCutoff) damaged("its header's small-stream limit is not 4096 bytes");
}

// Only whole sectors: a short last sector holds no table.
bool CompoundFile::readSector(uint32_t id, void* out) const {
    if (id >= sectorCount_) return false;
    return readAt((uint64_t(id) + 1) << sectorShift_, out, sectorSize_);
}

void CompoundFile::loadFat() {
    const uint8_t* h = header_;
    const uint32_t fatSectors = u32(h + kFatSectorCount);
    if (fatSectors > sectorCount_) damaged("its sector table is larger than the file");
    const uint32_t perSector = sectorSize_ / 4;
    // Only the sectors of the table that cover sectors of the file are read:
    // a chain that leaves the file ends there anyway. Every sector listed is
    // still checked to lie in the file.
    const uint32_t needed = std::min<uint32_t>(fatSectors, (sectorCount_ + perSector - 1) / perSector);
    BudgetHold listHeld = hold();
    listHeld.add(uint64_t(needed) * 4 + sectorSize_);
    std::vector<uint32_t> ids;
    ids.reserve(needed);
    uint32_t listed = 0;
    bool beyond = false;
    auto list = [&](uint32_t id) {
        beyond = beyond || id >= sectorCount_;
        if (listed++ < needed) ids.push_back(id);
    };
    for (uint32_t i = 0; i < kHeaderFatEntries && listed < fatSectors; ++i) list(u32(h + kFatList + 4 * i));
    // Every further sector of the list adds entries, so this ends.
    std::vector<uint32_t> entries(perSector);
    uint32_t next = u32(h + kFatListNext);
    while (listed < fatSectors) {
        if (!readSector(next, entries.data())) damaged("the list of its sector table breaks off");
        for (uint32_t i = 0; i + 1 < perSector && listed < fatSectors; ++i) list(entries[i]);
        next = entries[perSector - 1];
    }
    if (beyond) damaged("a sector of its sector table lies beyond the end of the file");
    held_.add(uint64_t(needed) * sectorSize_);
    fat_.resize(size_t(needed) * perSector);
    // Sectors next to each other in the file are read at once.
    for (size_t i = 0, run; i < ids.size(); i += run) {
        if (ids[i] >= sectorCount_) damaged("a sector of its sector table lies beyond the end of the file");
        for (run = 1; i + run < ids.size() && ids[i + run] == ids[i] + run && ids[i + run] < sectorCount_;) ++run;
        if (!readAt((uint64_t(ids[i]) + 1) << sectorShift_, &fat_[i * perSector], run * sectorSize_))
            damaged("a sector of its sector table lies beyond the end of the file");
    }
}

// Follows a chain through the FAT for at most atMost sectors. Stops at the
// end mark, at an entry that is no sector of the file, and where the chain
// comes back to a sector it already passed. What it takes counts in held.
std::vector<uint32_t> CompoundFile::chain(uint32_t start, uint64_t atMost, BudgetHold& held) const {
    std::vector<uint32_t> ids;
    std::vector<bool> seen;
    for (uint32_t id = start; ids.size() < atMost && id < sectorCount_ && id < fat_.size(); id = fat_[id]) {
        if (seen.empty()) {
            held.add(sectorCount_ / 8 + 1);
            seen.resize(sectorCount_);
        }
        if (seen[id]) break;
        seen[id] = true;
        if (ids.size() == ids.capacity()) {
            const size_t more = std::max<size_t>(16, ids.capacity());
            held.add(more * sizeof(uint32_t));
            ids.reserve(ids.capacity() + more);
        }
        ids.push_back(id);
    }
    return ids;
}

void CompoundFile::loadDirectory() {
    BudgetHold scratch = hold();
    for (uint32_t id : chain(u32(header_ + kDirectoryStart), sectorCount_, scratch)) {
        const size_t at = directory_.size();
        held_.add(sectorSize_);
        directory_.resize(at + sectorSize_);
        if (!readSector(id, &directory_[at])) {
            directory_.resize(at);
            break;
        }
    }
    if (directory_.size() < kEntrySize || directory_[kEntryType] != kRoot) damaged("it has no root entry");
}

void CompoundFile::loadMiniStream() {
    BudgetHold scratch = hold();
    for (uint32_t id : chain(u32(header_ + kMiniFatStart), sectorCount_, scratch)) {
        const size_t at = miniFat_.size();
        held_.add(sectorSize_);
        miniFat_.resize(at + sectorSize_ / 4);
        if (!readSector(id, &miniFat_[at])) {
            miniFat_.resize(at);
            break;
        }
    }
    // The root entry's own stream holds the small streams, always in full
    // sectors; read whole, as its pieces are small and scattered. Only as
    // far as the mini FAT reaches: no chain leads further.
    const uint64_t reached = uint64_t(miniFat_.size()) * kMiniSectorSize;
    Entry root{"", kRoot, u32(&directory_[kEntryStart]),
               std::min(entryStreamSize(&directory_[0], sectorSize_), reached), cfb::kNoEntry};
    const StreamInfo stream = streamOf(root);
    held_.add(stream.size);
    miniStream_.resize(size_t(stream.size));
    miniStream_.resize(read(stream, 0, miniStream_.data(), miniStream_.size()));
}

void CompoundFile::collectRootChildren(uint32_t first) {
    BudgetHold marks = hold(); // the walk's, one a directory entry
    marks.add(directory_.size() / kEntrySize / 8 + 1);
    rootChildren_ = childrenOf(first, true);
    held_.add(rootChildren_.size() * (sizeof(Entry) + kEntryNameLength));
}

std::vector<CompoundFile::Entry> CompoundFile::childrenOf(uint32_t first, bool strict) const {
    std::vector<Entry> children;
    const uint32_t entryCount = uint32_t(directory_.size() / kEntrySize);
    // The root's tree is checked whole; a storage below it is walked only as
    // far as an object's storage goes, each entry once.
    std::vector<bool> seenAll(strict ? entryCount : 0);
    std::vector<uint32_t> seenFew;
    auto seen = [&](uint32_t id) {
        if (strict) return bool(seenAll[id]);
        return std::find(seenFew.begin(), seenFew.end(), id) != seenFew.end();
    };
    std::vector<uint32_t> path;
    bool broken = false;
    auto enter = [&](uint32_t id) {
        if (id == kNoEntry || broken) return false;
        const char* problem = id >= entryCount             ? "a directory entry points past the directory"
                              : id == 0 || seen(id)        ? "its directory tree loops"
                              : !strict && seenFew.size() >= kMostChildrenBelowRoot ? "a storage holds too many entries"
                                                           : nullptr;
        if (problem) {
            if (strict) damaged(problem);
            broken = true;
            return false;
        }
        if (strict) seenAll[id] = true;
        else seenFew.push_back(id);
        path.push_back(id);
        return true;
    };
    // In order: the siblings form a search tree, so names come out sorted.
    for (uint32_t id = first;;) {
        while (enter(id)) id = u32(&directory_[size_t(id) * kEntrySize + kEntryLeft]);
        if (path.empty() || broken) break;
        const uint8_t* entry = &directory_[size_t(path.back()) * kEntrySize];
        path.pop_back();
        const uint8_t type = entry[kEntryType];
        if (type == kStorage || type == kStream) {
            children.push_back({entryName(entry), type, u32(entry + kEntryStart), entryStreamSize(entry, sectorSize_),
                                u32(entry + kEntryChild)});
        }
        id = u32(entry + kEntryRight);
    }
    return children;
}

CompoundFile::StreamInfo CompoundFile::streamOf(const Entry& entry) const {
    StreamInfo stream;
    stream.memory = hold();
    stream.listedSize = entry.size;
    if (entry.size == 0) return stream;
    if (entry.type == kRoot || entry.size >= miniCutoff_) {
        const uint64_t sectors = (entry.size >> sectorShift_) + (entry.size % sectorSize_ != 0);
        BudgetHold scratch = hold();
        for (uint32_t id : chain(entry.start, sectors, scratch)) {
            const uint64_t at = (uint64_t(id) + 1) << sectorShift_;
            const uint64_t length = std::min<uint64_t>({sectorSize_, fileSize_ - at, entry.size - stream.size});
            addPiece(stream, at, length);
            if (length < sectorSize_) break; // the file or the stream ends here
        }
        return stream;
    }
    // A small stream: 64-byte sectors of the mini stream, chained through the mini FAT.
    stream.inMiniStream = true;
    const uint64_t miniSectors = (miniStream_.size() + kMiniSectorSize - 1) / kMiniSectorSize;
    std::vector<bool> seen;
    BudgetHold scratch = hold();
    for (uint32_t id = entry.start; stream.size < entry.size && id < miniSectors && id < miniFat_.size();
         id = miniFat_[id]) {
        if (seen.empty()) {
            const uint64_t n = std::min<uint64_t>(miniSectors, miniFat_.size());
            scratch.add(n / 8 + 1);
            seen.resize(n);
        }
        if (seen[id]) break;
        seen[id] = true;
        const uint64_t at = uint64_t(id) * kMiniSectorSize;
        const uint64_t length = std::min<uint64_t>({kMiniSectorSize, miniStream_.size() - at, entry.size - stream.size});
        addPiece(stream, at, length);
        if (length < kMiniSectorSize) break;
    }
    return stream;
}

std::vector<std::string> CompoundFile::rootChildNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : rootChildren_) names.push_back(entry.name);
    return names;
}

std::vector<std::string> CompoundFile::rootStreamNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : rootChildren_)
        if (entry.type == kStream) names.push_back(entry.name);
    return names;
}

std::optional<CompoundFile::StreamInfo> CompoundFile::findRootStream(std::string_view name) const {
    // An exact match first: a damaged file may hold names that differ in case only.
    const Entry* found = nullptr;
    for (const Entry& entry : rootChildren_)
        if (entry.name == name) {
            found = &entry;
            break;
        }
    for (const Entry& entry : rootChildren_)
        if (!found && sameIgnoringAsciiCase(entry.name, name)) found = &entry;
    if (!found || found->type != kStream) return std::nullopt;
    return streamOf(*found);
}

std::vector<std::string> CompoundFile::rootStorageNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : rootChildren_)
        if (entry.type == kStorage) names.push_back(entry.name);
    return names;
}

const CompoundFile::Entry* CompoundFile::rootStorage(std::string_view name) const {
    for (const Entry& entry : rootChildren_)
        if (entry.type == kStorage && entry.name == name) return &entry;
    return nullptr;
}

std::vector<std::string> CompoundFile::childNamesIn(std::string_view storage) const {
    std::vector<std::string> names;
    if (const Entry* parent = rootStorage(storage))
        for (const Entry& entry : childrenOf(parent->child, false)) names.push_back(entry.name);
    return names;
}

std::optional<CompoundFile::StreamInfo> CompoundFile::findStreamIn(std::string_view storage,
                                                                   std::string_view name) const {
    const Entry* parent = rootStorage(storage);
    if (!parent) return std::nullopt;
    for (const Entry& entry : childrenOf(parent->child, false))
        if (entry.type == kStream && entry.name == name) return streamOf(entry);
    return std::nullopt;
}

size_t CompoundFile::read(const StreamInfo& stream, uint64_t offset, void* out, size_t n) const {
    if (offset >= stream.size) return 0;
    n = size_t(std::min<uint64_t>(n, stream.size - offset));
    auto run = std::upper_bound(stream.runs.begin(), stream.runs.end(), offset,
                                [](uint64_t at, const StreamInfo::Run& r) { return at < r.streamOffset; }) -
               1;
    auto* to = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < n; ++run) {
        const uint64_t intoRun = offset + done - run->streamOffset;
        const size_t piece = size_t(std::min<uint64_t>(run->length - intoRun, n - done));
        if (stream.inMiniStream)
            std::memcpy(to + done, miniStream_.data() + run->fileOffset + intoRun, piece);
        else if (!readAt(run->fileOffset + intoRun, to + done, piece))
            return done;
        done += piece;
    }
    return n;
}

} // namespace sdc::host
