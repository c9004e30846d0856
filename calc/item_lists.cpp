#include "calc/item_lists.h"

#include "calc/records.h"

namespace sdc::calc {
namespace {

// The locator names where the chain's first entry lies: m + 4n + 14.
uint64_t FirstEntryFromLocator(BufferedReader* r) {
    ReaderSkip(r, 20);
    uint32_t c = uint16_t(ReadU16(r));
    ReaderSkipLength(r, c + 8);
    uint32_t n = uint16_t(ReadU16(r));
    uint32_t m = ReadU32(r);
    return uint64_t(m) + 4ull * n + 14;
}

// An entry's trailing table starts at m and holds n four-byte values; the
// next entry follows it.
struct EntryTail {
    uint32_t itemsEnd;
    uint64_t next;
};

EntryTail ReadEntryTail(BufferedReader* r) {
    uint32_t n = uint16_t(ReadU16(r));
    uint32_t m = ReadU32(r);
    return {m, uint64_t(m) + 4ull * n};
}

}  // namespace

bool LocateStyleList(BufferedReader* r, FilterInstance* in) {
    uint32_t limit = 0;
    for (;;) {
        RecordHeader h = ReadRecordHeader(r);
        if (h.tag == kTagEndOfData) return false;
        bool found = false;
        if (h.tag == kTagStyleBody) {
            limit = LimitOf(h);
        } else if (h.tag == kTagStyleListHeader) {
            uint64_t first = FirstEntryFromLocator(r);
            ReaderSeekTo(r, first);
            in->styleListPos = int32_t(ReaderTell(r));
            found = true;
        } else {
            SkipContent(r, h);
        }
        if (ReaderTell(r) >= limit) return false;
        if (found) {
            in->styleListEnd = limit;
            return true;
        }
    }
}

bool ScanEmbeddedItemList(BufferedReader* r) {
    uint64_t entry = FirstEntryFromLocator(r);
    ReaderSeekTo(r, entry);
    for (;;) {
        uint32_t start = ReaderTell(r);
        ReadU16(r);
        int32_t number = ReadU16(r);
        if (number == kStyleTextItem) {
            ReaderSkip(r, 18);
            return true;
        }
        if (number < kPassedItemFirst || number > kStyleTextItem) return false;  // also the end of the data
        ReaderSkip(r, 12);
        EntryTail tail = ReadEntryTail(r);
        if (tail.next <= start) return false;  // a chain that does not lead ahead ends here
        ReaderSeekTo(r, tail.next);
    }
}

bool SearchStyleList(BufferedReader* r, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd) {
    ReaderSeekTo(r, listPos);
    for (;;) {
        uint32_t start = ReaderTell(r);
        // The list has no count and no end mark: it ends where the style body
        // ends, at the end of the data, or where the chain stops leading ahead.
        if (start >= listEnd) return false;
        ReadU16(r);
        int32_t number = ReadU16(r);
        if (number < 0) return false;
        if (number == key) {
            ReaderSkip(r, 12);
            EntryTail tail = ReadEntryTail(r);
            *itemsEnd = tail.itemsEnd;
            return true;  // 22 bytes into the entry: its first item
        }
        if (ReaderSkip(r, 12) != 0) return false;
        EntryTail tail = ReadEntryTail(r);
        if (tail.next <= start) return false;
        ReaderSeekTo(r, tail.next);
    }
}

}  // namespace sdc::calc
