// The sub-formats of the number formats the document's table holds, for a
// host that asks for them (option 117): each one's condition, the numbers
// the table keeps of it, its colour and its parts, read at open with the
// codes and handed on as OutNumberFormatSection when its key is described.
#pragma once

#include <cstdint>

#include "storage/host_blocks.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Records one after another, in the order of the table's entries: each
// [words of the record, value count, text length, the values, the text
// packed four bytes to a word and NUL-terminated].
struct FormatSections {
    HostArray<uint32_t> words;
    uint32_t used;
    uint32_t systemLanguage;  // of the entries that say 0; 0 until a table is read
    uint8_t wanted;           // the host asked for them
    uint8_t reserved[3];
};

// Appends the sub-formats of key's entry, the table's cursor at the limits
// after its type word (the cursor moves). An entry with a part or a colour
// longer than a host call takes, or a NUL in one, keeps none: the host then
// has the code alone. False when memory ran out (the records so far stay).
bool RecordSections(Cursor& table, uint32_t key, FormatSections& sections);

// The values and text of the key's records, one call each, in order.
using SectionCall = void (*)(void* context, const uint32_t* values, uint32_t count, const char* text);
void ForEachSection(const FormatSections& sections, uint32_t key, SectionCall call, void* context);

inline void ReleaseSections(FormatSections& sections) {
    GiveBackArray(sections.words);
    sections.used = 0;
}

}  // namespace sdc::calc
