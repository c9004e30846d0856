/*
 * Gives the salvage a damaged compound file's bytes and sector chains within a memory budget. A
 * small file is read whole; a larger one stays open and is read by offset on demand. A level maps
 * sector numbers onto these bytes, or onto a block in memory, and starts with no known entries, so
 * its tables have to be filled in before chains are followed. Following a chain first collects
 * sector numbers from the tables, then copies their bytes in runs. Claiming a chain keeps later
 * ones out of its sectors.
 */
#include "host/compound/salvage_sectors.h"

#include "host/streams/storage_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::host::salvage {

namespace {

// A file up to this size is read at once; a larger one where needed.
constexpr uint64_t kWholeFileLimit = 1 << 20;
// The scan reads this much at a time (a multiple of every sector size).
constexpr size_t kScanPiece = 1 << 20;

[[noreturn]] void cannotRead() {
    throw StorageError(StorageError::Kind::CannotRead, "cannot read the file");
}

// pread takes its own offset, so it does not matter that the hole search in scan() moves the
// descriptor's position. Asking for no bytes succeeds, as an empty file needs.
bool readFully(int fd, uint64_t offset, uint8_t* out, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false; // an error, or the file shrank meanwhile
        done += size_t(got);
    }
    return true;
}

} // namespace

// ---- the file's bytes -------------------------------------------------------------

FileBytes::FileBytes(std::vector<uint8_t> bytes, MemoryBudget* memory)
    : memory_(memory), held_(memory ? BudgetHold(*memory) : BudgetHold()) {
    held_.add(bytes.size());
    whole_ = std::move(bytes);
    // Taken from whole_, since bytes has just been moved from.
    size_ = whole_.size();
}

FileBytes::FileBytes(const std::string& path, MemoryBudget* memory)
    : memory_(memory), held_(memory ? BudgetHold(*memory) : BudgetHold()) {
    requireReadableFile(path);
    // Non-blocking, so that a FIFO put in its place is refused by fstat instead of waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw StorageError(StorageError::Kind::NotRegularFile, "not a regular file");
    }
    size_ = uint64_t(info.st_size);
    if (size_ > kWholeFileLimit) {
        fd_ = fd;
        return;
    }
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here before the error goes on.
    try {
        held_.add(size_);
        whole_.resize(size_);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const bool read = readFully(fd, 0, whole_.data(), whole_.size());
    ::close(fd);
    if (!read) cannotRead();
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

void FileBytes::read(uint64_t offset, uint8_t* out, size_t n) const {
    // Compared by subtraction, as offset + n could wrap round: of 100 bytes, 20 from offset 90 are
    // refused because 20 > 100 - 90.
    if (offset > size_ || n > size_ - offset) cannotRead();
    if (fd_ < 0) {
        std::memcpy(out, whole_.data() + offset, n);
    } else if (!readFully(fd_, offset, out, n)) {
        cannotRead();
    }
}

void FileBytes::scan(uint64_t from, uint32_t unit, const Scan& scan) const {
    if (fd_ < 0) {
        for (uint64_t at = from; at < size_; at += kScanPiece)
            scan.bytes(at, Bytes(whole_).subspan(at, std::min<uint64_t>(kScanPiece, size_ - at)));
        return;
    }
    BudgetHold held = memory_ ? BudgetHold(*memory_) : BudgetHold();
    held.add(kScanPiece);
    std::vector<uint8_t> piece(kScanPiece);
    for (uint64_t at = from; at < size_;) {
        // A hole the file system keeps holds zeros: passed over unread.
        const off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
        // The next data's offset, or the file's end where only a hole is left (ENXIO). Any other
        // error gives at itself, so where holes cannot be asked for everything is read.
        const uint64_t dataAt = data >= 0 ? uint64_t(data) : errno == ENXIO ? size_ : at;
        if (dataAt >= at + unit) {
            // Only whole units are passed over: with a unit of 512 and data 1300 bytes ahead, 1024
            // bytes are reported as zeros, and the other 276 are read with the data.
            const uint64_t end = std::min(size_, at + (dataAt - at) / unit * unit);
            scan.zeros(at, end - at);
            at = end;
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(kScanPiece, size_ - at));
        read(at, piece.data(), n);
        scan.bytes(at, Bytes(piece).first(n));
        at += n;
    }
}

// ---- a level of sectors -----------------------------------------------------------

void Level::allocate(uint64_t length, uint32_t unitSize, bool withMarks) {
    unit = unitSize;
    length_ = length;
    // Rounded up, so that a cut last sector counts: 1300 bytes in units of 512 make 3 sectors. The
    // cap keeps every sector number below the table's marks.
    count = uint32_t(std::min<uint64_t>((length + unit - 1) / unit, cfb::kFirstMark));
    // Each sector's entry, six flags and its marks.
    held_ = memory_ ? BudgetHold(*memory_) : BudgetHold();
    held_.add(uint64_t(count) * (sizeof(uint32_t) + (withMarks ? 1 : 0)) + count * 6 / 8 + 64);
    next.assign(count, cfb::kFree);
    // While an entry is not known, after() ignores next and goes on to a following sector.
    known.assign(count, false);
    damaged.assign(count, false);
    pointedTo.assign(count, false);
    claimed.assign(count, false);
    table.assign(count, false);
    marks.assign(withMarks ? count : 0, 0);
}

void Level::setData(Bytes bytes, uint32_t unitSize, MemoryBudget* memory) {
    memory_ = memory;
    // Only a view is kept, so the bytes must outlive their use through this level.
    data_ = bytes;
    file_ = nullptr;
    allocate(bytes.size(), unitSize, false);
}

void Level::setFile(const FileBytes& file, uint64_t base, uint64_t length, uint32_t unitSize) {
    memory_ = file.memory();
    data_ = {};
    file_ = &file;
    base_ = base;
    // A sector left in the buffer by an earlier call must not pass for one of this file.
    sectorId_ = UINT32_MAX;
    allocate(length, unitSize, true);
    sector_.resize(unitSize);
}

Bytes Level::bytes(uint32_t id) const {
    const uint32_t n = sizeOf(id);
    if (!file_) return data_.subspan(size_t(id) * unit, n);
    if (id != sectorId_) {
        // Forgotten before the read: if that throws, the buffer may be partly overwritten and must
        // not pass for the old sector.
        sectorId_ = UINT32_MAX;
        file_->read(base_ + uint64_t(id) * unit, sector_.data(), n);
        sectorId_ = id;
    }
    return Bytes(sector_).first(n);
}

void Level::append(const std::vector<uint32_t>& ids, uint64_t limit, std::vector<uint8_t>& out) const {
    // Runs of sectors next to each other are read at once.
    for (size_t k = 0, run; k < ids.size() && limit > 0; k += run) {
        uint64_t n = std::min<uint64_t>(sizeOf(ids[k]), limit);
        // A run grows only while its sectors so far are full and the limit is not reached. With a
        // unit of 512 and a large limit, full sectors 7, 8, 9, 12 take two reads: 1536 bytes at 7,
        // then 512 at 12.
        for (run = 1; k + run < ids.size() && ids[k + run] == ids[k] + run && n == uint64_t(run) * unit && n < limit; ++run)
            n += std::min<uint64_t>(sizeOf(ids[k + run]), limit - n);
        const size_t at = out.size();
        out.resize(at + n);
        if (file_) file_->read(base_ + uint64_t(ids[k]) * unit, out.data() + at, size_t(n));
        else std::memcpy(out.data() + at, data_.data() + size_t(ids[k]) * unit, size_t(n));
        limit -= n;
    }
}

// Needs next and known filled in first, and has to run before isHead() is asked. It only sets
// flags and clears none; entries that are marks or lie past the level are skipped.
void Level::notePointers() {
    for (uint32_t id = 0; id < count; ++id)
        if (known[id] && next[id] < count) pointedTo[next[id]] = true;
}

// ---- chains -----------------------------------------------------------------------

Chain chainOf(const Level& level, std::vector<uint32_t> ids, uint64_t limit) {
    Chain chain;
    chain.memory = level.memory() ? BudgetHold(*level.memory()) : BudgetHold();
    uint64_t bytes = 0;
    size_t taken = 0;
    // Drops sectors beyond the limit: 1000 bytes in units of 512 take 512 + 488, so two ids stay.
    for (; taken < ids.size() && bytes < limit; ++taken) bytes += std::min<uint64_t>(level.sizeOf(ids[taken]), limit - bytes);
    ids.resize(taken);
    chain.memory.add(bytes + ids.size() * sizeof(uint32_t) + ids.size() / 8 + 1);
    chain.bytes.reserve(size_t(bytes));
    level.append(ids, limit, chain.bytes);
    for (uint32_t id : ids) chain.damaged.push_back(level.damaged[id]);
    chain.ids = std::move(ids);
    return chain;
}

std::vector<uint32_t> chainIds(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage,
                               bool* endsAtDamage) {
    BudgetHold scratch = level.memory() ? BudgetHold(*level.memory()) : BudgetHold();
    scratch.add(level.count / 8 + 1);
    std::vector<bool> seen(level.count);
    std::vector<uint32_t> ids;
    if (endsAtDamage) *endsAtDamage = false;
    for (uint64_t bytes = 0, id = head; bytes < limit;) {
        // Marks are at least as large as count, so the first test ends the chain on them too. A
        // loop such as 5, 6, 5 ends after two sectors.
        if (id >= level.count || seen[id] || level.claimed[id]) break;
        seen[id] = true;
        // True for the sector that reaches the limit: of 1000 bytes in units of 512, the second
        // sector owes only 488 and is taken even if it is all zeros.
        const bool last = level.lastMayBeZeros && limit - bytes <= level.unit;
        if (level.damaged[id] && stopAtDamage && !last) {
            if (endsAtDamage) *endsAtDamage = true;
            break;
        }
        // Grown by hand, so that the budget is charged before each reserve rather than after
        // push_back has allocated.
        if (ids.size() == ids.capacity()) {
            const size_t more = std::max<size_t>(16, ids.capacity());
            scratch.add(more * sizeof(uint32_t));
            ids.reserve(ids.capacity() + more);
        }
        ids.push_back(uint32_t(id));
        bytes += std::min<uint64_t>(level.sizeOf(uint32_t(id)), limit - bytes);
        if (level.sizeOf(uint32_t(id)) < level.unit) break; // the file ends inside it
        // Where the entry is lost and no free sector follows, this gives count, which ends the
        // next round.
        id = level.after(uint32_t(id));
    }
    return ids;
}

// The sectors first, from the tables alone; then their bytes, read in runs.
Chain follow(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage) {
    bool endsAtDamage = false;
    Chain chain = chainOf(level, chainIds(level, head, limit, stopAtDamage, &endsAtDamage), limit);
    // chainOf() sees only the ids, not why they ended, so the flag is carried over here.
    chain.endsAtDamage = endsAtDamage;
    return chain;
}

// Follow a chain before claiming it: chainIds() stops at claimed sectors, even at the head.
void claim(Level& level, const Chain& chain) {
    for (uint32_t id : chain.ids) level.claimed[id] = true;
}

} // namespace sdc::host::salvage
