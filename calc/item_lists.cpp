#include "calc/item_lists.h"

#include "calc/records.h"

namespace sdc::calc {
namespace {

// The locator names where the chain's first entry lies: m + 4n + 14, with n
// and m the locator's last two fields.
uint64_t FirstEntryFromLocator(Cursor& c) {
    Skip(c, 20);
    SkipCounted(c, 8);
    uint32_t n = Read16(c);
    uint32_t m = Read32(c);
    if (!Ok(c)) return kPastTheEnd;
    return uint64_t(m) + 4ull * n + 14;
}

}  // namespace

bool LocateStyleList(Cursor& c, FilterInstance* in) {
    uint32_t limit = 0;
    for (;;) {
        RecordHeader h = ReadRecordHeader(c);
        if (h.end) return false;
        bool found = false;
        if (h.tag == kTagStyleBody) {
            limit = LimitOf(h);
        } else if (h.tag == kTagStyleListHeader) {
            SeekTo(c, FirstEntryFromLocator(c));
            in->doc.styleListPos = int32_t(Tell(c));
            found = true;
        } else {
            SkipContent(c, h);
        }
        if (Tell(c) >= limit) return false;
        if (found) {
            in->doc.styleListEnd = limit;
            return true;
        }
    }
}

bool ScanEmbeddedItemList(Cursor& c) {
    SeekTo(c, FirstEntryFromLocator(c));
    ChainEntry e;
    do {
        if (!ReadChainEntry(c, &e)) return false;
        if (e.number == kStyleTextItem) {
            Skip(c, 18);
            return true;
        }
        if (e.number < kPassedItemFirst || e.number > kStyleTextItem) return false;
    } while (NextChainEntry(c, e));
    return false;
}

bool SearchStyleList(Cursor& c, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd) {
    SeekTo(c, listPos);
    ChainEntry e;
    do {
        // The list has no count and no end mark: it ends where the style body
        // ends, at the end of the data, or where the chain stops leading ahead.
        if (Tell(c) >= listEnd || !ReadChainEntry(c, &e)) return false;
        if (e.number == key) {
            *itemsEnd = ReadChainTail(c).itemsEnd;
            return true;  // 22 bytes into the entry: its first item
        }
    } while (NextChainEntry(c, e));
    return false;
}

}  // namespace sdc::calc
