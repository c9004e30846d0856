// Item lists (file format 6): the style list of the style stream, and the item list an edit
// cell may embed. Both are chains of entries at absolute positions.
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "interface/filter_instance.h"
#include "storage/cursor.h"

namespace sdc::calc {

// A place the stream cut the bytes naming: past the end of every range.
constexpr uint64_t kPastTheEnd = uint64_t(kStreamEnd) + 1;

// An entry's trailing table starts at m and holds n four-byte values; the
// next entry follows it.
struct EntryTail {
    uint32_t itemsEnd;
    uint64_t next;
};

inline EntryTail ReadEntryTail(Cursor& c) {
    uint32_t n = Read16(c);
    uint32_t m = Read32(c);
    if (!Ok(c)) return {kStreamEnd, kPastTheEnd};
    return {m, uint64_t(m) + 4ull * n};
}

// One entry of a chain (the style list, or an embedded item list): a 16-bit
// value, the entry's number, 12 bytes, then its tail; the next entry lies
// where the tail says.
struct ChainEntry {
    uint32_t start;
    uint32_t number;
};

// The entry at the cursor; false when its number does not read.
inline bool ReadChainEntry(Cursor& c, ChainEntry* e) {
    e->start = Tell(c);
    Read16(c);
    e->number = Read16(c);
    return Ok(c);
}

// The tail of the entry just read (the cursor after its number), which then
// stands at the entry's first item.
inline EntryTail ReadChainTail(Cursor& c) {
    Skip(c, 12);
    return ReadEntryTail(c);
}

// From the entry just read on to the next one; false where the chain ends:
// its tail does not read, or it does not lead ahead.
inline bool NextChainEntry(Cursor& c, const ChainEntry& e) {
    if (!Skip(c, 12)) return false;
    EntryTail tail = ReadEntryTail(c);
    if (tail.next <= e.start) return false;
    return SeekTo(c, tail.next);
}

// Walks the style stream from its start. When it holds a style list, stores
// its position in styleListPos and the end of the style body in styleListEnd.
bool LocateStyleList(Cursor& c, FilterInstance* in);

// Cursor at an item list locator inside an edit object: whether the chain it
// points to reaches entry 4022.
bool ScanEmbeddedItemList(Cursor& c);

// Searches the style list for the entry numbered key. Found: the cursor is at
// the entry's first item and itemsEnd is where its items end.
bool SearchStyleList(Cursor& c, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd);

}  // namespace sdc::calc
