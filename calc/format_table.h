// The document's format table (file format 7): the type of every number
// format the document stores, by 32-bit key, and the fixed ranges of the
// built-in keys it may leave out.
#pragma once

#include <cstdint>

#include "calc/damage_list.h"
#include "storage/cursor.h"

namespace sdc::calc {

// A number-format key the document's attribute sets use, and what it means.
struct FormatKey {
    uint32_t key;
    uint16_t index;   // of its number-format item in the pool
    uint8_t format;   // format number 0..3
    uint8_t held;     // the table holds the key
};
static_assert(sizeof(FormatKey) == 8);

// Salvage: the format a damaged or cut record held; such a number is left out.
constexpr uint8_t kFormatLost = 0xFF;

// A format type word as a format number: date 2, time 4, both 6.
constexpr uint8_t FormatOfType(uint32_t type) {
    uint32_t t = type & 6;
    return t == 2 ? 1 : t == 4 ? 2 : t == 6 ? 3 : 0;
}

// Built-in keys come in blocks of 5000, one per language.
constexpr uint8_t FormatOfBuiltInKey(uint32_t key) {
    uint32_t k = key % 5000;
    if (k >= 30 && k < 40) return 1;
    if (k >= 40 && k < 50) return 2;
    if (k >= 50 && k < 60) return 3;
    if (k >= 75 && k <= 85) return 1;
    return 0;
}

// The bits of a format's type word.
constexpr uint32_t kTypeDate = 2, kTypeTime = 4, kTypeCurrency = 8, kTypeNumber = 16, kTypeScientific = 32,
                   kTypeFraction = 64, kTypePercent = 128;

// The type word of a built-in key the table leaves out, by its range.
uint32_t TypeOfBuiltInKey(uint32_t key);

// The language whose keywords the built-in keys' codes are written in.
constexpr uint32_t kBuiltInLanguage = 1033;

// The code of a built-in key, or null where it is not known.
const char* BuiltInCode(uint32_t key);

// The code of a format key: its type word, the language of its keywords and
// the place of its NUL-terminated text, each kNoCode where unknown; and
// whether the workbook calls described it yet.
struct FormatCode {
    uint32_t key;
    uint32_t type;
    uint32_t language;
    uint32_t text;
    uint32_t described;
};
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

// Fills each of the count distinct keys of codes (sorted by key) from the
// format table of the document stream (doc at its outer record; the cursor
// comes back there): a key the table holds takes its code, type and
// language (the table's own where the entry says 0); a key it leaves out
// takes its built-in range's type and, where known, the built-in code. The
// texts go one after another into text, capacity bytes; a code that does
// not fit is left out. With damage (the document stream's, from the
// salvage), the table is read only up to the first entry it reaches. With
// sections, each held key's sub-formats are kept there too, and the
// language of the table's system formats.
struct FormatSections;
// The length of the format table record of the document stream (doc at its
// outer record; the cursor comes back there), 0 without one: what its codes,
// and their parts rebuilt (at most twice the bytes they are read from), may take.
uint32_t FormatTableLength(Cursor& doc);
void ReadFormatCodes(Cursor& doc, FormatCode* codes, uint32_t count, char* text, uint32_t capacity,
                     const DamageList* damage = nullptr, FormatSections* sections = nullptr);

// Sets the format of each of the count keys (sorted by key) from the format
// table of the document stream, which doc reads from the position of its
// outer record; the cursor comes back there. A key the table holds takes its
// type; a key it leaves out takes its built-in range, but only where the
// table was read that far: after a damaged entry, and without a table, keys
// are unknown and general.
// With lostUnknown (salvage), an unknown key takes kFormatLost instead: the
// table that would have told whether it is a date was damaged or cut.
// With damage, the table is read only up to the first entry it reaches.
void ApplyFormatTable(Cursor& doc, FormatKey* keys, uint32_t count, bool lostUnknown,
                      const DamageList* damage = nullptr);

}  // namespace sdc::calc
