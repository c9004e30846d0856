// Edit cells (rich text, file format 4.4): the paragraphs of an edit text
// object become one text cell, and a paragraph item or an embedded item list
// may draw one more text from the style list.
#pragma once

#include <cstdint>

#include "calc/table_walk.h"

namespace sdc::calc {

// Emits the edit object that runs from objectStart to objectEnd; leaves the
// document reader anywhere (the walker moves it to the object's end).
void EmitEditCell(TableWalk& w, uint32_t objectStart, uint64_t objectEnd);

// Style lookup with key: reads the next item of style-list entry key and,
// for key 4022, emits its text as a cell.
void StyleLookup(TableWalk& w, uint16_t key);

}  // namespace sdc::calc
