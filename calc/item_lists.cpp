#include "calc/item_lists.h"

#include "calc/records.h"

namespace sdc::calc {
namespace {

// The locator's last two fields are a tail (a count of four-byte values and
// the place of their table); the chain's first entry lies 14 bytes past
// that table.
uint64_t FirstEntryFromLocator(Cursor& c) {
    Skip(c, 20);
    SkipCounted(c, 8);
    EntryTail tail = ReadEntryTail(c);
    return tail.next == kPastTheEnd ? kPastTheEnd : tail.next + 14;
}

}  // namespace

bool LocateStyleList(Cursor& c, Session* in) {
    uint32_t limit = 0;
    bool found = false;
    CursorRecords records{c};
    // Each record's header is read where the one before left the cursor.
    WalkChain(records, Tell(c), kNoChainEnd, [&](const ChainRecord& r) {
        const RecordHeader h = HeaderOf(r);
        if (h.end) return kChainStop;
        bool here = false;
        if (h.tag == kTagStyleBody) {
            limit = LimitOf(h);
        } else if (h.tag == kTagStyleListHeader) {
            SeekTo(c, FirstEntryFromLocator(c));
            in->doc.styleListPos = int32_t(Tell(c));
            here = true;
        } else {
            SkipContent(c, h);
        }
        if (Tell(c) >= limit) return kChainStop;
        if (!here) return uint64_t(Tell(c));
        in->doc.styleListEnd = limit;
        found = true;
        return kChainStop;
    });
    return found;
}

uint64_t FirstEntryOfList(Cursor& c) {
    return FirstEntryFromLocator(c);
}

bool ScanEmbeddedItemList(Cursor& c) {
    EntryChain chain = ChainFrom(c, FirstEntryFromLocator(c), kPastTheEnd);
    while (NextEntry(chain)) {
        const uint32_t number = chain.entry.number;
        if (number == kStyleTextItem) {
            Skip(c, 18);
            return true;
        }
        if (number < kPassedItemFirst || number > kStyleTextItem) return false;
    }
    return false;
}

bool SearchStyleList(Cursor& c, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd) {
    EntryChain chain = ChainFrom(c, listPos, listEnd);
    while (NextEntry(chain)) {
        if (chain.entry.number == key) {
            *itemsEnd = ReadChainTail(c).itemsEnd;
            return true;  // 22 bytes into the entry: its first item
        }
    }
    return false;
}

}  // namespace sdc::calc
