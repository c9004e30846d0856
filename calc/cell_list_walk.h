// The walk over the entries of one cell list (file format 4.2, 4.3), made once for each set of cell
// routines: WalkCellList<kRoutines> calls the routines of every cell directly,
// where the compiler can inline them into the loop. The walker alone decides
// where every entry ends.
#pragma once

#include "calc/stream_end.h"
#include "calc/table_walk.h"

namespace sdc::calc {

namespace cell_list {

template <const CellRoutines& C>
void FormulaEntry(TableWalk& w, uint32_t entryStart, uint32_t* formulaCursor) {
    Cursor& c = w.c;
    // A formula length the stream cuts runs past the end: so does the entry.
    uint32_t f = 0;
    if (!Read32Ahead(c, formulaCursor, &f, w.formulaLengths)) f = kLengthPastTheEnd;
    uint32_t flags = Read8(c);
    const bool haveFlags = Ok(c);
    uint32_t formatClass = Read16(c);
    // With salvage, a formula the end of the stream cuts (or whose length it
    // took) is no cell.
    if (CutByStreamEnd(w.in, EndOf(entryStart, 3) + f)) {
        if constexpr (C.leftOut != nullptr) C.leftOut(w, kLeftOutCut);
        FinishAt(c, EndOf(entryStart, 3) + f);
        return;
    }
    if (C.formula != nullptr && haveFlags) C.formula(w, entryStart, f, flags);
    if (haveFlags && (flags & kFormulaHasNumber) != 0) {
        C.formulaNumber(w, FormatOfClass(formatClass));
    } else if (haveFlags && (flags & kFormulaHasText) != 0) {
        C.formulaText(w);
    }
    // The formula length counts from entry offset 3 to the entry's end.
    FinishAt(c, EndOf(entryStart, 3) + f);
}

template <const CellRoutines& C>
void EditEntry(TableWalk& w) {
    Cursor& c = w.c;
    Read16(c);
    uint32_t e = Read32(c);
    if (!Ok(c)) e = kLengthPastTheEnd;
    uint32_t objectStart = Tell(c);
    uint64_t objectEnd = EndOf(objectStart, e);
    // With salvage, an edit cell the end of the stream cuts is no cell.
    if (!CutByStreamEnd(w.in, objectEnd)) {
        C.edit(w, objectStart, objectEnd);
    } else if constexpr (C.leftOut != nullptr) {
        C.leftOut(w, kLeftOutCut);
    }
    // Whatever was read inside (or outside, for an embedded item list), the
    // entry goes on at the object's end.
    SeekTo(c, objectEnd);
}

// How a walk that only passes over payloads finds an entry's length from its
// type alone: a fixed part, plus the counted text after the entry's four
// bytes where the rule says so. Formula and edit entries go the general way.
// The rules of the types below 8 are the bytes of one word, so that finding
// one takes a shift, not a load that the next entry's place would wait for;
// every other type carries nothing.
constexpr uint32_t kPassFixed = 0x1F, kPassText = 0x20, kPassGeneral = 0x40;
constexpr uint64_t kPassRules = [] {
    uint64_t rules = 0;
    for (uint32_t type = 0; type < 8; ++type) {
        uint64_t rule = 4;
        if (type == kEntryNumber) rule = 12;
        if (type == kEntryText || type == kEntryOtherText) rule = 6 | kPassText;
        if (type == kEntryFormula || type == kEntryEdit) rule = 4 | kPassGeneral;
        rules |= rule << (8 * type);
    }
    return rules;
}();
constexpr uint32_t PassRule(uint32_t type) { return type < 8 ? uint32_t(kPassRules >> (8 * type)) & 0xFF : 4; }

// Passes over the entries that lie whole inside the window, as many in a row
// as come (at most count), without a branch on their types (types come in no
// order the processor could learn), and returns how many: the cursor ends
// where the general walk would leave it. The position is kept in a register
// and given back to the cursor once, so that one entry's end is found from
// the bytes read, not through the reader's fields stored and loaded again.
// Stops at the first entry of any other kind, which the general walk reads.
// The entry routine must not look at the cursor.
template <const CellRoutines& C>
uint32_t PassEntriesInWindow(TableWalk& w, uint32_t count) {
    uint32_t left = 0;
    const uint8_t* const begin = WindowAhead(w.c, 6, &left);
    if (begin == nullptr) return 0;
    const uint8_t* const end = begin + left;
    const uint8_t* e = begin;
    uint32_t passed = 0;
    while (passed < count && end - e >= 6) {
        const uint32_t type = e[2];
        const uint32_t rule = PassRule(type);
        if ((rule & kPassGeneral) != 0) break;
        const uint32_t textMask = 0u - ((rule & kPassText) >> 5);
        const uint32_t size = (rule & kPassFixed) + (uint32_t(e[4] | e[5] << 8) & textMask);
        // Only a move that stays inside the window is made here, as the skips do.
        if (size >= uint32_t(end - e)) break;
        C.entry(w, uint32_t(e[0] | e[1] << 8), type);
        e += size;
        ++passed;
    }
    StepInWindow(w.c, uint32_t(e - begin));
    return passed;
}

}  // namespace cell_list

template <const CellRoutines& C>
bool WalkCellList(TableWalk& w, uint32_t* formulaCursor) {
    Cursor& c = w.c;
    uint32_t count = Read16(c);
    if (!Ok(c)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Null number and text routines pass over their payloads: the walker
        // does that itself, for the entries inside the window in one loop.
        if constexpr (C.number == nullptr) {
            i += cell_list::PassEntriesInWindow<C>(w, count - i);
            if (i == count) break;
        }
        // Where the entry begins matters only to a formula's length: in the
        // usual case it is found then, four bytes back.
        const uint8_t* e = Take(c, 4);  // the usual case: one test for the entry's four bytes
        uint32_t entryStart = 0;
        uint32_t row, type;
        if (e != nullptr) {
            row = uint32_t(e[0] | e[1] << 8);
            type = e[2];
            C.entry(w, row, type);
        } else {
            entryStart = Tell(c);  // nothing was taken
            row = Read16(c);
            type = Read8(c);
            if (!Ok(c)) return false;
            C.entry(w, row, type);
            Read8(c);
        }
        switch (type) {
        case kEntryNumber:
            if constexpr (C.number == nullptr) Skip(c, 8);
            else C.number(w);
            break;
        case kEntryText:
        case kEntryOtherText:
            if constexpr (C.text == nullptr) Skip(c, Read16(c));
            else C.text(w);
            break;
        case kEntryFormula: cell_list::FormulaEntry<C>(w, e != nullptr ? Tell(c) - 4 : entryStart, formulaCursor); break;
        case kEntryEdit: cell_list::EditEntry<C>(w); break;
        default: break;  // the other types carry nothing
        }
        if (!Ok(c)) return false;
    }
    return true;
}

}  // namespace sdc::calc
