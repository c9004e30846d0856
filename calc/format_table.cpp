#include "calc/format_table.h"

#include <algorithm>

#include "calc/records.h"

namespace sdc::calc {
namespace {

constexpr uint32_t kLastKey = 0xFFFFFFFFu;  // ends the entries
constexpr uint32_t kCommentMark = 0x434E;
constexpr uint32_t kEndMark = 0x4653;

bool KnownVersion(uint32_t v) { return v == 2 || v == 14; }

// The part of an entry after its type word: limits and operators, flags,
// four sub-formats, and from version 14 a comment and extra arrays.
bool SkipEntryRest(Cursor& c, uint32_t version) {
    Skip(c, 20 + 2);
    for (int sub = 0; sub < 4 && Ok(c); ++sub) {
        uint32_t symbols = Read16(c);
        for (uint32_t i = 0; i < symbols && Ok(c); ++i) {
            SkipCounted(c);
            Skip(c, 2);
        }
        Skip(c, 2 + 1 + 8);
        SkipCounted(c);
    }
    bool parsed = true;
    if (version >= 14) {
        SkipCounted(c);
        Skip(c, 2);
        parsed = Read16(c) == kCommentMark;
        if (parsed && Read8(c) != 0) {
            for (int i = 0; i < 4 && Ok(c); ++i) Skip(c, 4ull * Read16(c));
        }
    }
    if (parsed && Ok(c) && Left(c) >= 3 && Peek16(c) == kEndMark) Skip(c, 3);
    return parsed && Ok(c);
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
// The cursor is over the table's size field and the table.
TableRead ReadEntries(Cursor& table, FormatKey* keys, uint32_t count) {
    TableRead t{false, false, 0};
    uint32_t version = Read16(table);
    Skip(table, 4);
    if (!Ok(table) || !KnownVersion(version)) return t;
    for (;;) {
        uint32_t key = Read32(table);
        if (!Ok(table)) return t;
        if (key == kLastKey) {
            t.complete = true;
            return t;
        }
        if (t.any && key <= t.lastKey) return t;
        uint32_t zero = Read16(table);
        Skip(table, 2);
        SkipCounted(table);
        uint32_t type = Read16(table);
        if (zero != 0 || !SkipEntryRest(table, version)) return t;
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

// The format table record's content [start, end): a 32-bit size, then the
// table of that size.
TableRead ReadTable(const Cursor& body, uint32_t start, uint32_t end, FormatKey* keys, uint32_t count) {
    TableRead t{false, false, 0};
    Cursor record = SubCursor(body, start, end);
    uint32_t size = Read32(record);
    if (Ok(record) && size <= Left(record)) {
        Cursor table = SubCursor(record, Tell(record), uint64_t(Tell(record)) + size);
        t = ReadEntries(table, keys, count);
        CloseSubCursor(table);
    }
    CloseSubCursor(record);
    return t;
}

}  // namespace

void ApplyFormatTable(Cursor& doc, FormatKey* keys, uint32_t count, bool lostUnknown) {
    uint32_t back = Tell(doc);
    TableRead t{false, false, 0};
    RecordHeader body = ReadRecordHeader(doc);
    if (body.tag == kTagDocumentBody && Ok(doc)) {
        Cursor b = SubCursor(doc, body.contentStart, LimitOf(body));
        uint32_t content = 0, length = 0;
        if (FindChildRecord(b, kTagFormatTable, &content, &length)) t = ReadTable(b, content, content + length, keys, count);
        CloseSubCursor(b);
    }
    for (uint32_t i = 0; i < count; ++i) {
        FormatKey& k = keys[i];
        if (k.held) continue;
        bool leftOut = t.complete || (t.any && k.key < t.lastKey);
        k.format = leftOut ? FormatOfBuiltInKey(k.key) : lostUnknown ? kFormatLost : 0;
    }
    SeekTo(doc, back);
}

}  // namespace sdc::calc
