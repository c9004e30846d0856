// The walk over the entries of one cell list (file format 4.2, 4.3), made once for each set of cell
// routines: WalkCellList<kRoutines> calls the routines of every cell directly,
// where the compiler can inline them into the loop. The walker alone decides
// where every entry ends.
#pragma once

#include <array>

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
// bytes where the mask keeps it. Formula and edit entries go the general way.
struct PassRule {
    uint8_t fixed;
    bool general;
    uint16_t textMask;
};

constexpr auto kPassRules = [] {
    std::array<PassRule, 256> rules{};
    for (PassRule& rule : rules) rule = {4, false, 0};
    rules[kEntryNumber] = {12, false, 0};
    rules[kEntryText] = rules[kEntryOtherText] = {6, false, 0xFFFF};
    rules[kEntryFormula] = rules[kEntryEdit] = {4, true, 0};
    return rules;
}();

// Passes over an entry that lies whole inside the window, without a branch
// on its type (types come in no order the processor could learn): the
// cursor ends where the general walk would leave it. False (and no move) for
// any other entry.
template <const CellRoutines& C>
bool PassEntryInWindow(TableWalk& w) {
    uint32_t left = 0;
    const uint8_t* e = WindowAhead(w.c, 6, &left);
    if (e == nullptr) return false;
    const uint32_t type = e[2];
    const PassRule rule = kPassRules[type];
    if (rule.general) return false;
    const uint32_t size = rule.fixed + (uint32_t(e[4] | e[5] << 8) & rule.textMask);
    // Only a move that stays inside the window is made here, as the skips do.
    if (size >= left) return false;
    C.entry(w, uint32_t(e[0] | e[1] << 8), type);
    StepInWindow(w.c, size);
    return true;
}

}  // namespace cell_list

template <const CellRoutines& C>
bool WalkCellList(TableWalk& w, uint32_t* formulaCursor) {
    Cursor& c = w.c;
    uint32_t count = Read16(c);
    if (!Ok(c)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Null number and text routines pass over their payloads: the walker
        // does that itself, in one step for an entry inside the window.
        if constexpr (C.number == nullptr) {
            if (cell_list::PassEntryInWindow<C>(w)) continue;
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
