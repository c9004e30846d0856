#include "calc/format_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "calc/format_sections.h"
#include "calc/records.h"

namespace sdc::calc {

namespace {

// Version 2 (Calc 3.1), 12 (5.2) and 14 (4 and 5); 12 lays its entries out
// as 14 does.
bool KnownVersion(uint32_t v) { return v == 2 || v == 12 || v == 14; }
constexpr uint32_t kCommentVersion = 12;  // from here an entry ends with a comment

// The part of an entry after its type word: limits and operators, flags,
// four sub-formats, and from version 12 a comment and extra arrays.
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
    if (version >= kCommentVersion) {
        SkipCounted(c);
        Skip(c, 2);
        parsed = Read16(c) == kFormatCommentMark;
        if (parsed && Read8(c) != 0) {
            for (int i = 0; i < 4 && Ok(c); ++i) Skip(c, 4ull * Read16(c));
        }
    }
    if (parsed && Ok(c) && Left(c) >= 3 && Peek16(c) == kFormatEndMark) Skip(c, 3);
    return parsed && Ok(c);
}

// One entry of the table, as it is read: its key, type word and language,
// and where its code's bytes lie in the table.
struct Entry {
    uint32_t key, type, language;
    uint32_t codeAt, codeLength;
    uint32_t restAt;  // the limits and operators after the type word
    uint32_t system;  // the language of the entries that say 0
};
using EntryVisit = void (*)(void* context, Cursor& table, const Entry& e);

struct KeyList {
    FormatKey* keys;
    uint32_t count;
};

void Held(void* context, Cursor&, const Entry& e) {
    auto* list = static_cast<KeyList*>(context);
    FormatKey* keys = list->keys;
    const uint32_t count = list->count, key = e.key, type = e.type;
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
    // With damage: the keys after gapAfter (after none without gapAny) and
    // before gapBefore lay in entries the damage took.
    bool gap, gapAny;
    uint32_t gapAfter, gapBefore;
};

// One entry at the cursor, up to its end (*after); false when it does not
// parse. The key is read by the caller.
bool ReadEntry(Cursor& table, uint32_t key, uint32_t version, uint32_t system, Entry* e, uint32_t* after) {
    uint32_t zero = Read16(table);
    *e = Entry{key, 0, Read16(table), 0, 0, 0, system};
    if (e->language == 0) e->language = system;
    e->codeLength = Peek16(table);
    e->codeAt = Tell(table) + 2;
    SkipCounted(table);
    e->type = Read16(table);
    e->restAt = Tell(table);
    if (zero != 0 || !SkipEntryRest(table, version)) return false;
    *after = Tell(table);
    return true;
}

// Entries the damage leaves whole that a resync must find in a row, keys
// ascending above below, before it is believed; and how far past the
// damage it looks for them.
constexpr uint32_t kResyncEntries = 8;
constexpr uint32_t kResyncReach = 4096;

// Whole entries from at on, none damaged and each key above the last (above
// below where haveBelow), kResyncEntries of them or up to the end mark.
bool EntriesRunFrom(Cursor& table, uint32_t at, bool haveBelow, uint32_t below, uint32_t version, uint32_t system,
                    const DamageList& damage) {
    SeekTo(table, at);
    for (uint32_t n = 0; n < kResyncEntries; ++n) {
        const uint32_t start = Tell(table);
        const uint32_t key = Read32(table);
        if (!Ok(table) || Damaged(damage, start, uint64_t(start) + 4)) return false;
        if (key == kFormatTableEnd) return n > 0;
        if (haveBelow && key <= below) return false;
        Entry e;
        uint32_t after;
        if (!ReadEntry(table, key, version, system, &e, &after) || Damaged(damage, start, after)) return false;
        haveBelow = true;
        below = key;
    }
    return true;
}

// Where the entries go on after the damage that took the entry at entryStart:
// the first place from which they run on whole; 0 where none is found.
uint32_t ResyncEntries(Cursor& table, uint32_t entryStart, const TableRead& t, uint32_t version, uint32_t system,
                       const DamageList& damage) {
    const uint64_t from = std::max<uint64_t>(FirstSoundFrom(damage, entryStart), uint64_t(entryStart) + 1);
    const uint64_t to = std::min<uint64_t>(uint64_t(table.end), from + kResyncReach);
    for (uint64_t at = from; at + 4 <= to; ++at) {
        ClearFault(table);
        if (EntriesRunFrom(table, uint32_t(at), t.any, t.lastKey, version, system, damage)) {
            ClearFault(table);
            SeekTo(table, uint32_t(at));
            return uint32_t(at);
        }
    }
    ClearFault(table);
    return 0;
}

// Entries ascend by key; reading stops at the first one that does not parse
// or does not ascend, and after the highest of the keys (sorted) wanted.
// The cursor is over the table's size field and the table.
// The highest key is the last one wanted; every entry read is visited.
// With damage, the entries it reaches are lost: reading goes on once, at
// the first place after the damage from which whole entries run on, and
// the keys between are unknown; where none is found, as at a cut, only the
// entries before are known.
TableRead ReadEntries(Cursor& table, uint32_t highest, EntryVisit visit, void* context, const DamageList* damage) {
    TableRead t{false, false, 0, false, false, 0, 0};
    if (damage != nullptr && Damaged(*damage, Tell(table), uint64_t(Tell(table)) + 6)) return t;
    uint32_t version = Read16(table);
    // The language of the entries that say 0 (the system's): the first of
    // the two fields that is not 0.
    uint32_t first = Read16(table), second = Read16(table);
    const uint32_t system = first != 0 ? first : second;
    if (!Ok(table) || !KnownVersion(version)) return t;
    for (;;) {
        const uint32_t entryStart = Tell(table);
        uint32_t key = Read32(table);
        Entry e;
        uint32_t after = 0;
        const bool whole = Ok(table) && (damage == nullptr || !Damaged(*damage, entryStart, uint64_t(entryStart) + 4)) &&
                           (key == kFormatTableEnd || ReadEntry(table, key, version, system, &e, &after)) &&
                           (damage == nullptr || key == kFormatTableEnd || !Damaged(*damage, entryStart, after));
        const uint64_t reached = std::max<uint64_t>({after, Tell(table), uint64_t(entryStart) + 4});
        if (!whole && damage != nullptr && !t.gap && Damaged(*damage, entryStart, reached)) {
            const uint32_t at = ResyncEntries(table, entryStart, t, version, system, *damage);
            if (at == 0) return t;
            t.gap = true;
            t.gapAny = t.any;
            t.gapAfter = t.lastKey;
            t.gapBefore = Read32(table);
            SeekTo(table, at);
            continue;
        }
        if (!whole) return t;
        if (key == kFormatTableEnd) {
            t.complete = true;
            return t;
        }
        if (t.any && key <= t.lastKey) return t;
        visit(context, table, e);
        SeekTo(table, after);
        t.any = true;
        t.lastKey = key;
        // Past the highest key wanted, the rest of the table decides nothing.
        if (key >= highest) {
            t.complete = true;
            return t;
        }
    }
}

// The format table record's content [start, end): a 32-bit size, then the
// table of that size.
TableRead ReadTable(const Cursor& body, uint32_t start, uint32_t end, uint32_t highest, EntryVisit visit,
                    void* context, const DamageList* damage) {
    return WithSubCursor(body, start, end, [&](Cursor& record) {
        const uint32_t size = Read32(record);
        if (!Ok(record) || size > Left(record) || (damage != nullptr && Damaged(*damage, start, uint64_t(start) + 4)))
            return TableRead{false, false, 0, false, false, 0, 0};
        return WithSubCursor(record, Tell(record), uint64_t(Tell(record)) + size,
                             [&](Cursor& table) { return ReadEntries(table, highest, visit, context, damage); });
    });
}

// The format table record among the document body's records (doc at the
// body's header): its content's start and length; false when there is none.
// The cursor comes back where it was.
bool FindFormatTable(Cursor& doc, uint32_t* content, uint32_t* length) {
    const uint32_t back = Tell(doc);
    const RecordHeader body = ReadRecordHeader(doc);
    RecordHeader table{kTagEndOfData, true, 0, 0};
    if (body.tag == kTagDocumentBody && Ok(doc))
        table = FindRecord(doc, body.contentStart, LimitOf(body), kTagFormatTable);
    SeekTo(doc, back);
    *content = table.contentStart;
    *length = table.length;
    return !table.end;
}

// Reads the format table of the document stream (doc at its outer
// record) up to the highest key; the cursor comes back where it was.
TableRead VisitFormatTable(Cursor& doc, uint32_t highest, EntryVisit visit, void* context, const DamageList* damage) {
    uint32_t content = 0, length = 0;
    if (!FindFormatTable(doc, &content, &length)) return TableRead{false, false, 0, false, false, 0, 0};
    const uint32_t back = Tell(doc);
    const TableRead t = ReadTable(doc, content, content + length, highest, visit, context, damage);
    SeekTo(doc, back);
    return t;
}

bool LeftOut(const TableRead& t, uint32_t key) {
    if (t.gap && (!t.gapAny || key > t.gapAfter) && key < t.gapBefore) return false;  // it may have been lost
    return t.complete || (t.any && key < t.lastKey);
}

// Each sub-format of an entry keeps its code's parts as the program scanned
// them: a counted text and a 16-bit kind each. The kinds do not depend on
// the language the code is written in (French "JJ" and English "DD" are
// both kind 17), so a code rebuilt from them reads the same in every
// language. The kinds below are those seen in saved files; the other
// program shows the same codes from them whatever the code's text says.
enum PartKind : uint16_t {
    kPartText = 0xFFFF,       // literal text
    kPartBracket = 0xFFFE,    // [ or ] around elapsed hours, minutes or seconds
    kPartDigits = 0xFFFB,     // digit places: 0 # ?
    kPartDecimal = 0xFFFA,    // the decimal separator
    kPartThousands = 0xFFF9,  // the thousands separator between digit places
    kPartExponent = 0xFFF8,   // E+ or E-
    kPartSlash = 0xFFF7,      // a fraction's slash
    kPartBlank = 0xFFF5,      // the blank before or after a fraction
    kPartDateSeparator = 0xFFEE,
    kPartTimeSeparator = 0xFFED,
    kPartSecondsPoint = 0xFFEC,  // before the fractions of a second
    kPartRaw = 0,             // currency and language brackets: [$F-40C]
};

// Keyword kinds and their English spelling (the built-in codes' syntax).
struct KeywordPart {
    uint16_t kind;
    const char* english;
};
constexpr KeywordPart kKeywordParts[] = {
    {2, "AM/PM"}, {4, "M"},   {5, "MM"},   {6, "M"},  {7, "MM"},   {8, "MMM"},   {9, "MMMM"},
    {10, "H"},    {11, "HH"}, {12, "S"},   {13, "SS"}, {16, "D"},  {17, "DD"},   {20, "YY"},
    {21, "YYYY"}, {22, "DDD"}, {25, "General"}, {26, "DDDD"},
};
constexpr uint32_t kSubFormats = 4;
constexpr uint32_t kLongestPart = 64;
// The operators of the limits: the first sub-format for numbers >= 0, the
// second for the others, is how a code with a negative part says it.
constexpr uint16_t kOperatorNone = 0, kOperatorAtLeast = 6;

struct CodeOut {
    char* text;
    uint32_t room, used;
    bool fits;
};

void Put(CodeOut& o, const char* s, uint32_t n) {
    if (n >= o.room - o.used) {
        o.fits = false;
        return;
    }
    std::memcpy(o.text + o.used, s, n);
    o.used += n;
}
void Put(CodeOut& o, const char* s) { Put(o, s, uint32_t(std::strlen(s))); }

bool Within(const uint8_t* s, uint32_t n, const char* allowed) {
    for (uint32_t i = 0; i < n; ++i)
        if (s[i] == 0 || std::strchr(allowed, s[i]) == nullptr) return false;
    return true;
}

// Literal text: signs that stand for themselves as they are, anything else
// quoted (each sign escaped instead where the text holds a quote sign).
void PutLiteral(CodeOut& o, const uint8_t* s, uint32_t n) {
    const char* text = reinterpret_cast<const char*>(s);
    if (Within(s, n, " -/:()+")) {
        Put(o, text, n);
    } else if (std::memchr(s, '"', n) == nullptr) {
        Put(o, "\"");
        Put(o, text, n);
        Put(o, "\"");
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            Put(o, "\\");
            Put(o, text + i, 1);
        }
    }
}

constexpr uint16_t kSecondsKeyword = 12, kTwoDigitSecondsKeyword = 13;

// One part: false where its kind has no English spelling we know. A point
// or comma of literal text right after the seconds is the point before
// their hundredths (the 5.2 table writes it as text).
bool PutPart(CodeOut& o, uint16_t kind, const uint8_t* s, uint32_t n, bool& inBracket, uint16_t previous) {
    if (kind == kPartText && n == 1 && (s[0] == '.' || s[0] == ',') &&
        (previous == kSecondsKeyword || previous == kTwoDigitSecondsKeyword))
        kind = kPartSecondsPoint;
    if (inBracket || kind == kPartRaw) {
        // A bracket of currency or language is kept as written, its parts
        // of every kind.
        if (n >= 2 && s[0] == '[' && s[1] == '$') inBracket = true;
        if (n >= 1 && s[n - 1] == ']') inBracket = false;
        Put(o, reinterpret_cast<const char*>(s), n);
        return kind == kPartRaw || kind == kPartText;
    }
    switch (kind) {
    case kPartText: PutLiteral(o, s, n); return true;
    case kPartBracket: return n == 1 && (s[0] == '[' || s[0] == ']') && (Put(o, reinterpret_cast<const char*>(s), 1), true);
    case kPartDigits:
        if (!Within(s, n, "0#?")) return false;
        Put(o, reinterpret_cast<const char*>(s), n);
        return true;
    case kPartDecimal: Put(o, "."); return true;
    case kPartThousands: Put(o, ","); return true;
    case kPartExponent:
        if (n != 2 || (s[0] != 'E' && s[0] != 'e') || (s[1] != '+' && s[1] != '-')) return false;
        Put(o, s[1] == '+' ? "E+" : "E-");
        return true;
    case kPartSlash: Put(o, "/"); return true;
    case kPartBlank: Put(o, " "); return true;
    case kPartDateSeparator:
    case kPartTimeSeparator:
        // A point or comma between date or time keywords is no decimal sign.
        if (Within(s, n, ".,")) Put(o, reinterpret_cast<const char*>(s), n);
        else PutLiteral(o, s, n);
        return true;
    case kPartSecondsPoint: Put(o, "."); return true;
    default: break;
    }
    for (const KeywordPart& k : kKeywordParts)
        if (k.kind == kind) {
            Put(o, k.english);
            return true;
        }
    return false;
}

bool PutColour(CodeOut& o, const uint8_t* s, uint32_t n) {
    static const char* const kColours[] = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "White", "Yellow"};
    for (const char* c : kColours) {
        if (std::strlen(c) != n) continue;
        bool same = true;
        for (uint32_t i = 0; i < n && same; ++i) same = std::toupper(s[i]) == std::toupper(uint8_t(c[i]));
        if (!same) continue;
        Put(o, "[");
        Put(o, c);
        Put(o, "]");
        return true;
    }
    return false;  // a colour of another language's name: left out
}

// The entry's code rebuilt from its parts in English keywords and
// separators, into out (room bytes, NUL-terminated): its length, or kNoCode
// where a part is of a kind we do not know, a limit is not the plain
// negative part's, or the entry keeps no parts.
uint32_t RebuildCode(Cursor& table, uint32_t restAt, char* out, uint32_t room) {
    SeekTo(table, restAt);
    Skip(table, 16);  // the two limits
    const uint32_t op1 = Read16(table), op2 = Read16(table);
    Skip(table, 2);
    if (!Ok(table) || !(op1 == kOperatorNone || op1 == kOperatorAtLeast) || op2 != kOperatorNone) return kNoCode;
    CodeOut o{out, room, 0, room > 0};
    uint32_t filled = 0;
    bool known = true;
    for (uint32_t sub = 0; sub < kSubFormats && Ok(table) && known; ++sub) {
        const uint32_t parts = Read16(table);
        uint32_t mark = o.used;
        if (parts != 0 && sub > 0) Put(o, ";");
        bool inBracket = false;
        uint16_t previous = kPartRaw;
        for (uint32_t i = 0; i < parts && Ok(table) && known; ++i) {
            uint8_t text[kLongestPart];
            const uint32_t n = Read16(table);
            if (n > sizeof text || !ReadInto(table, text, n)) {
                known = false;
                break;
            }
            const uint16_t kind = uint16_t(Read16(table));
            known = PutPart(o, kind, text, n, inBracket, previous);
            previous = kind;
        }
        Skip(table, 2 + 1 + 8);
        uint8_t colour[kLongestPart];
        const uint32_t n = Read16(table);
        if (n > sizeof colour || !ReadInto(table, colour, n)) known = false;
        if (known && parts != 0 && n != 0) {
            // The colour comes first in its sub-format.
            char body[256];
            const uint32_t start = mark + (sub > 0 ? 1 : 0);
            const uint32_t length = o.used - start;
            if (length < sizeof body && o.fits) {
                std::memcpy(body, o.text + start, length);
                o.used = start;
                PutColour(o, colour, n);
                Put(o, body, length);
            }
        }
        if (parts != 0) filled = sub + 1;
        if (parts == 0) o.used = mark;
    }
    if (!Ok(table) || !known || !o.fits || filled == 0) return kNoCode;
    out[o.used] = 0;
    return o.used;
}

struct CodeList {
    FormatCode* codes;
    uint32_t count;
    char* text;
    uint32_t capacity, used;
    FormatSections* sections;  // null where the host did not ask for them
};

void Coded(void* context, Cursor& table, const Entry& e) {
    auto* list = static_cast<CodeList*>(context);
    FormatCode* end = list->codes + list->count;
    FormatCode* at = std::lower_bound(list->codes, end, e.key, [](const FormatCode& c, uint32_t v) { return c.key < v; });
    if (list->sections != nullptr) list->sections->systemLanguage = e.system;
    if (at == end || at->key != e.key) return;
    if (list->sections != nullptr) {
        SeekTo(table, e.restAt);
        if (!RecordSections(table, e.key, *list->sections)) list->sections = nullptr;
    }
    at->type = e.type;
    at->language = e.language;
    const uint32_t rebuilt = RebuildCode(table, e.restAt, list->text + list->used, list->capacity - list->used);
    if (rebuilt != kNoCode) {
        at->language = kBuiltInLanguage;
        at->text = list->used;
        list->used += rebuilt + 1;
        return;
    }
    if (e.codeLength + 1 > list->capacity - list->used) return;
    SeekTo(table, e.codeAt);
    char* code = list->text + list->used;
    for (uint32_t i = 0; i < e.codeLength; ++i) code[i] = char(Read8(table));
    if (!Ok(table)) return;
    code[e.codeLength] = 0;
    at->text = list->used;
    list->used += e.codeLength + 1;
}

// The built-in keys' codes, by key mod 5000, as the cell-format documents'
// labels give them beside the cells that use them (their own syntax is that
// of language kBuiltInLanguage): 43 HH:MM:SS AM/PM, 44 [HH]:MM:SS.
struct BuiltIn {
    uint16_t offset;
    const char* code;
};
constexpr BuiltIn kBuiltInCodes[] = {
    {0, "General"},     {1, "0"},           {2, "0.00"},          {3, "#,##0"},    {4, "#,##0.00"},
    {10, "0%"},         {11, "0.00%"},      {30, "M/D/YY"},       {34, "MMMM"},    {41, "HH:MM:SS"},
    {43, "HH:MM:SS AM/PM"}, {44, "[HH]:MM:SS"}, {45, "MM:SS.00"}, {61, "0.00E+00"}, {70, "# ?/?"},
    {71, "# ?" "?/?" "?"},  // apart, so that no trigraph is read
};

}  // namespace

uint32_t TypeOfBuiltInKey(uint32_t key) {
    uint32_t k = key % 5000;
    if (k < 10) return kTypeNumber;
    if (k < 20) return kTypePercent;
    if (k < 30) return kTypeCurrency;
    if (k < 40) return kTypeDate;
    if (k < 50) return kTypeTime;
    if (k < 60) return kTypeDate | kTypeTime;
    if (k < 70) return kTypeScientific;
    if (k < 75) return kTypeFraction;
    if (k <= 85) return kTypeDate;
    return kTypeNumber;
}

const char* BuiltInCode(uint32_t key) {
    for (const BuiltIn& b : kBuiltInCodes)
        if (b.offset == key % 5000) return b.code;
    return nullptr;
}

uint32_t FormatTableLength(Cursor& doc) {
    uint32_t content = 0, length = 0;
    return FindFormatTable(doc, &content, &length) ? length : 0;
}

void ReadFormatCodes(Cursor& doc, FormatCode* codes, uint32_t count, char* text, uint32_t capacity,
                     const DamageList* damage, FormatSections* sections) {
    for (uint32_t i = 0; i < count; ++i) codes[i] = FormatCode{codes[i].key, kNoCode, kNoCode, kNoCode, 0};
    CodeList list{codes, count, text, capacity, 0, sections};
    const TableRead t = VisitFormatTable(doc, count != 0 ? codes[count - 1].key : 0, Coded, &list, damage);
    for (uint32_t i = 0; i < count; ++i) {
        FormatCode& c = codes[i];
        if (c.type != kNoCode || !LeftOut(t, c.key)) continue;
        c.type = TypeOfBuiltInKey(c.key);
        const char* code = BuiltInCode(c.key);
        if (code == nullptr) continue;
        const uint32_t n = uint32_t(std::strlen(code));
        if (n + 1 > capacity - list.used) continue;
        std::memcpy(text + list.used, code, n + 1);
        c.language = kBuiltInLanguage;
        c.text = list.used;
        list.used += n + 1;
    }
}

void ApplyFormatTable(Cursor& doc, FormatKey* keys, uint32_t count, bool lostUnknown, const DamageList* damage) {
    KeyList list{keys, count};
    const TableRead t = VisitFormatTable(doc, count != 0 ? keys[count - 1].key : 0, Held, &list, damage);
    for (uint32_t i = 0; i < count; ++i) {
        FormatKey& k = keys[i];
        if (k.held) continue;
        k.format = LeftOut(t, k.key) ? FormatOfBuiltInKey(k.key) : lostUnknown ? kFormatLost : 0;
    }
}

}  // namespace sdc::calc
