// One level of sectors of a damaged compound file, as the salvage sees it:
// the file's sectors chained through the FAT, or the mini stream's 64-byte
// sectors chained through the mini FAT; what is known of each sector's table
// entry, which are wiped, claimed or tables; and the chains followed
// through them.
#pragma once

#include "host/compound/compound_format.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace sdc::host::salvage {

using Bytes = std::span<const uint8_t>;

// A sector table as far as it was read: each sector's entry, and whether
// it comes from a sound sector of the table.
struct SectorTable {
    std::vector<uint32_t> next;
    std::vector<bool> known;
};

struct Level {
    Bytes data; // the sectors back to back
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

    void setData(Bytes bytes, uint32_t unitSize);
    Bytes bytes(uint32_t id) const {
        const size_t at = size_t(id) * unit;
        return data.subspan(at, sizeOf(id));
    }
    // Bytes the sector holds: all but a last one the file's end cuts.
    uint32_t sizeOf(uint32_t id) const {
        const size_t at = size_t(id) * unit;
        return uint32_t(std::min<size_t>(unit, data.size() - at));
    }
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
};

struct Chain {
    std::vector<uint32_t> ids;
    std::vector<uint8_t> bytes;
    std::vector<bool> damaged; // per sector taken, when damage does not end the chain
    bool endsAtDamage = false;
};

// Follows a chain from head for at most limit bytes. It ends at an end
// mark, where it leaves the level, comes back to a sector it passed or
// meets a claimed one; with stopAtDamage before a damaged sector (but the
// last one), otherwise a damaged sector is taken as it is and noted.
Chain follow(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage);
// The chain of the sectors ids, in order, for at most limit bytes; damage
// ends nothing.
Chain chainOf(const Level& level, const std::vector<uint32_t>& ids, uint64_t limit);

void claim(Level& level, const Chain& chain);

} // namespace sdc::host::salvage
