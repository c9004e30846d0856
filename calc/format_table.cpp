#include "calc/format_table.h"

#include <algorithm>

#include "calc/bounded_reads.h"
#include "calc/records.h"

namespace sdc::calc {
namespace {

constexpr uint32_t kLastKey = 0xFFFFFFFFu;  // ends the entries
constexpr uint32_t kCommentMark = 0x434E;
constexpr uint32_t kEndMark = 0x4653;

bool KnownVersion(uint32_t v) { return v == 2 || v == 14; }

// The part of an entry after its type word: limits and operators, flags,
// four sub-formats, and from version 14 a comment and extra arrays.
bool SkipEntryRest(Bounded& b, uint32_t version) {
    SkipIn(b, 20 + 2);
    for (int sub = 0; sub < 4 && b.ok; ++sub) {
        uint32_t symbols = ReadU16In(b);
        for (uint32_t i = 0; i < symbols && b.ok; ++i) {
            SkipStringIn(b);
            SkipIn(b, 2);
        }
        SkipIn(b, 2 + 1 + 8);
        SkipStringIn(b);
    }
    if (version >= 14) {
        SkipStringIn(b);
        SkipIn(b, 2);
        if (ReadU16In(b) != kCommentMark) b.ok = false;
        if (ReadU8In(b) != 0) {
            for (int i = 0; i < 4 && b.ok; ++i) SkipIn(b, 4 * ReadU16In(b));
        }
    }
    if (b.ok && BoundedLeft(b) >= 3 && PeekU16(b.r) == int32_t(kEndMark)) SkipIn(b, 3);
    return b.ok;
}

void Held(FormatKey* keys, uint32_t count, uint32_t key, uint32_t type) {
    FormatKey* at = std::lower_bound(keys, keys + count, key, [](const FormatKey& k, uint32_t v) { return k.key < v; });
    for (; at != keys + count && at->key == key; ++at) {
        at->format = FormatOfType(type);
        at->held = 1;
    }
}

struct TableRead {
    bool complete;     // the entries ran to their end mark
    bool any;          // at least one entry was read
    uint32_t lastKey;  // the highest key read
};

// Entries ascend by key; reading stops at the first one that does not parse
// or does not ascend, and after the highest of the keys (sorted) wanted.
TableRead ReadTable(BufferedReader* r, uint32_t start, uint32_t end, FormatKey* keys, uint32_t count) {
    TableRead t{false, false, 0};
    Bounded b = BoundedView(r, start, end);
    uint32_t size = ReadU32In(b);
    if (!b.ok || size > BoundedLeft(b)) return t;
    b.end = BoundedPos(b) + size;
    uint32_t version = ReadU16In(b);
    SkipIn(b, 4);
    if (!b.ok || !KnownVersion(version)) return t;
    for (;;) {
        uint32_t key = ReadU32In(b);
        if (!b.ok) return t;
        if (key == kLastKey) {
            t.complete = true;
            return t;
        }
        if (t.any && key <= t.lastKey) return t;
        uint32_t zero = ReadU16In(b);
        SkipIn(b, 2);
        SkipStringIn(b);
        uint32_t type = ReadU16In(b);
        if (zero != 0 || !SkipEntryRest(b, version)) return t;
        Held(keys, count, key, type);
        t.any = true;
        t.lastKey = key;
        // Past the highest key wanted, the rest of the table decides nothing.
        if (count != 0 && key >= keys[count - 1].key) {
            t.complete = true;
            return t;
        }
    }
}

}  // namespace

void ApplyFormatTable(BufferedReader* r, FormatKey* keys, uint32_t count) {
    uint32_t back = ReaderTell(r);
    TableRead t{false, false, 0};
    RecordHeader body = ReadRecordHeader(r);
    if (body.tag == kTagDocumentBody && r->stop != kStopDataEnd) {
        Bounded b{r, body.contentStart, LimitOf(body), true};
        while (b.ok && BoundedLeft(b) >= 6) {
            uint32_t tag = ReadU16In(b);
            uint32_t length = ReadU32In(b);
            uint32_t content = BoundedPos(b);
            if (!b.ok || length > BoundedLeft(b)) break;
            if (tag == kTagFormatTable) {
                t = ReadTable(r, content, content + length, keys, count);
                break;
            }
            SkipIn(b, length);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        FormatKey& k = keys[i];
        if (k.held) continue;
        bool leftOut = t.complete || (t.any && k.key < t.lastKey);
        k.format = leftOut ? FormatOfBuiltInKey(k.key) : 0;
    }
    ReaderSeekTo(r, back);
}

}  // namespace sdc::calc
