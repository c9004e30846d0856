// One level of sectors of a damaged compound file, as the salvage sees it:
// the file's sectors chained through the FAT, or the mini stream's 64-byte
// sectors chained through the mini FAT; what is known of each sector's table
// entry, which are wiped, claimed or tables; and the chains followed
// through them. The file's own sectors are read from the file where needed,
// so that a large file is never held whole; every table here counts in the
// document's memory budget.
#pragma once

#include "host/compound/compound_format.h"
#include "host/values/memory_budget.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sdc::host::salvage {

using Bytes = std::span<const uint8_t>;

// The damaged file's bytes: in memory (a file given as its bytes, or one
// small enough to read at once), or read from the open file where needed.
class FileBytes {
public:
    explicit FileBytes(std::vector<uint8_t> bytes, MemoryBudget* memory = nullptr);
    // Throws StorageError when the file cannot be opened or read.
    FileBytes(const std::string& path, MemoryBudget* memory);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    uint64_t size() const { return size_; }
    MemoryBudget* memory() const { return memory_; }
    // Copies n bytes from offset on; throws StorageError when they cannot be read.
    void read(uint64_t offset, uint8_t* out, size_t n) const;
    // Passes over the bytes from `from` on in order, in pieces of whole units
    // (but the last): bytes(first, piece) for those read, zeros(first, n)
    // for a stretch of n bytes the file holds as a hole, unread.
    struct Scan {
        std::function<void(uint64_t first, Bytes piece)> bytes;
        std::function<void(uint64_t first, uint64_t n)> zeros;
    };
    void scan(uint64_t from, uint32_t unit, const Scan& scan) const;

private:
    MemoryBudget* memory_;
    BudgetHold held_;
    std::vector<uint8_t> whole_;
    int fd_ = -1; // open while the file is not held whole
    uint64_t size_ = 0;
};

// A sector table as far as it was read: each sector's entry, and whether
// it comes from a sound sector of the table.
struct SectorTable {
    std::vector<uint32_t> next;
    std::vector<bool> known;
};

// What the scan of the file's sectors found in each, as bits: that it begins
// as one of the streams looked for (bit n for the nth), that a small sector
// in it may, that it reads as a sector of the sector table, or begins with
// the root entry of a directory.
enum SectorMark : uint8_t {
    kMarkSmallSectorBegins = 1 << 4,
    kMarkSectorTable = 1 << 5,
    kMarkRootEntry = 1 << 6,
};

struct Level {
    uint32_t unit = 512;
    // A stream's last sector may hold nothing but zeros: so for the file's
    // sectors; a small sector is damaged where its sector of the file is.
    bool lastMayBeZeros = false;
    uint32_t count = 0;          // sectors holding at least one byte
    std::vector<uint32_t> next;  // the table entry of each sector
    std::vector<bool> known;     // the entry comes from a sound table sector
    std::vector<bool> damaged;   // wiped to zeros, or lost
    std::vector<bool> pointedTo; // a known entry leads to it
    std::vector<bool> claimed;   // part of a table or of a stream already recovered
    std::vector<bool> table;     // a sector of the sector table or its list
    std::vector<uint8_t> marks;  // the file's sectors: SectorMark bits the scan found

    // Sectors in memory, back to back.
    void setData(Bytes bytes, uint32_t unitSize, MemoryBudget* memory);
    // The file's sectors: length bytes from base on.
    void setFile(const FileBytes& file, uint64_t base, uint64_t length, uint32_t unitSize);
    MemoryBudget* memory() const { return memory_; }

    // The sector's bytes; for the file's sectors, valid until another is asked for.
    Bytes bytes(uint32_t id) const;
    // Bytes the sector holds: all but a last one the file's end cuts.
    uint32_t sizeOf(uint32_t id) const {
        const uint64_t at = uint64_t(id) * unit;
        return uint32_t(std::min<uint64_t>(unit, length_ - at));
    }
    // The bytes of the sectors ids, in order, for at most limit bytes, onto out.
    void append(const std::vector<uint32_t>& ids, uint64_t limit, std::vector<uint8_t>& out) const;

    // A lost entry leads to the next sector that holds no table and is no
    // other stream's: writers lay streams out in runs, around the sectors of
    // the tables, and a stream goes on after the run of one written beside it.
    uint32_t after(uint32_t id) const {
        if (known[id]) return next[id];
        while (++id < count && (table[id] || claimed[id])) {
        }
        return id;
    }
    // Where a chain may begin: a sector in use that no known entry leads to.
    bool isHead(uint32_t id) const {
        if (pointedTo[id] || claimed[id] || damaged[id]) return false;
        return !known[id] || next[id] < cfb::kFirstMark || next[id] == cfb::kEndOfChain;
    }
    void notePointers();

private:
    void allocate(uint64_t length, uint32_t unitSize, bool withMarks);

    Bytes data_;
    const FileBytes* file_ = nullptr;
    uint64_t base_ = 0, length_ = 0;
    MemoryBudget* memory_ = nullptr;
    BudgetHold held_;
    mutable std::vector<uint8_t> sector_; // the file's sector last asked for
    mutable uint32_t sectorId_ = UINT32_MAX;
};

struct Chain {
    std::vector<uint32_t> ids;
    std::vector<uint8_t> bytes;
    std::vector<bool> damaged; // per sector taken, when damage does not end the chain
    bool endsAtDamage = false;
    BudgetHold memory;         // what the three take
};

// Follows a chain from head for at most limit bytes. It ends at an end
// mark, where it leaves the level, comes back to a sector it passed or
// meets a claimed one; with stopAtDamage before a damaged sector (but the
// last one), otherwise a damaged sector is taken as it is and noted.
Chain follow(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage);
// The sectors follow() takes, without their bytes; *endsAtDamage where a damaged one ended them.
std::vector<uint32_t> chainIds(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage,
                               bool* endsAtDamage = nullptr);
// The chain of the sectors ids, in order, for at most limit bytes; damage
// ends nothing.
Chain chainOf(const Level& level, std::vector<uint32_t> ids, uint64_t limit);

void claim(Level& level, const Chain& chain);

} // namespace sdc::host::salvage
