// Item lists (file format 6): the style list of the style stream, and the item list an edit
// cell may embed. Both are chains of entries at absolute positions.
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {

// A place the stream cut the bytes naming: past the end of every range.
constexpr uint64_t kPastTheEnd = uint64_t(kStreamEnd) + 1;

// An entry's tail: a 16-bit count of four-byte values and the 32-bit place
// of their table, which follows the entry's items; the next entry follows
// the table.
struct EntryTail {
    uint32_t itemsEnd;  // the table's place
    uint64_t next;
};

inline EntryTail ReadEntryTail(Cursor& c) {
    uint32_t count = Read16(c);
    uint32_t table = Read32(c);
    if (!Ok(c)) return {kStreamEnd, kPastTheEnd};
    return {table, uint64_t(table) + 4ull * count};
}

// One entry of a chain (the style list, or an embedded item list): a 16-bit
// value, the entry's number, 12 bytes, then its tail; the next entry lies
// where the tail says.
struct ChainEntry {
    uint32_t start;
    uint32_t number;
};

// The tail of the entry just read (the cursor after its number), which then
// stands at the entry's first item.
inline EntryTail ReadChainTail(Cursor& c) {
    Skip(c, 12);
    return ReadEntryTail(c);
}

// The entries of a chain in order. A chain has no count and no end mark: it
// ends at `end` (for the style list, where the style body ends), at an entry
// whose number does not read, or where it stops leading ahead.
struct EntryChain {
    Cursor& c;
    uint64_t end;
    ChainEntry entry;  // the entry NextEntry read; the cursor is after its number
    bool started;
};

inline EntryChain ChainFrom(Cursor& c, uint64_t first, uint64_t end) {
    SeekTo(c, first);
    return EntryChain{c, end, ChainEntry{0, 0}, false};
}

// Moves on to the next entry (the first at the first call); false at the
// chain's end.
inline bool NextEntry(EntryChain& chain) {
    Cursor& c = chain.c;
    if (chain.started) {
        if (!Skip(c, 12)) return false;
        EntryTail tail = ReadEntryTail(c);
        if (tail.next <= chain.entry.start || !SeekTo(c, tail.next)) return false;
    }
    chain.started = true;
    if (Tell(c) >= chain.end) return false;
    chain.entry.start = Tell(c);
    Read16(c);
    chain.entry.number = Read16(c);
    return Ok(c);
}

// Walks the style stream from its start. When it holds a style list, stores
// its position in styleListPos and the end of the style body in styleListEnd.
bool LocateStyleList(Cursor& c, Session* in);

// Cursor at an item list locator inside an edit object: whether the chain it
// points to reaches entry 4022.
bool ScanEmbeddedItemList(Cursor& c);
// Cursor at an item list locator: where its chain's first entry lies
// (kPastTheEnd when the locator does not read).
uint64_t FirstEntryOfList(Cursor& c);

// Searches the style list for the entry numbered key. Found: the cursor is at
// the entry's first item and itemsEnd is where its items end.
bool SearchStyleList(Cursor& c, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd);

}  // namespace sdc::calc
