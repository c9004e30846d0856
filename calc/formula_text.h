// A formula's token array, as stored after its cached result, turned into the
// text of the expression in A1 syntax (without the leading '='). Pure: bytes
// in, text out, so that every token kind can be tried on its own.
#pragma once

#include <cstdint>

namespace sdc::calc {

// Where the formula stands, and the names of the document's sheets for
// references to other sheets.
struct FormulaPlace {
    uint16_t sheet;       // index of the formula's own sheet, from 0
    uint16_t sheetCount;  // sheets in the document
    // The name of sheet `sheet` (8-bit, the document's character set) and its
    // length, or null when it is not known.
    const uint8_t* (*sheetName)(const void* context, uint16_t sheet, uint32_t* length);
    const void* context;
};

// Room for the longest expression reported; a longer one is unknown.
constexpr uint32_t kFormulaTextCapacity = 4096;

// Writes the expression of the token array data[0 .. size) into text (NUL
// terminated) and returns its length. Returns 0, and leaves text empty, when
// the array is cut short, holds a token or a form this reader does not know,
// or the text would not fit in capacity bytes: a formula is either known
// whole or not at all.
uint32_t FormulaText(const uint8_t* data, uint32_t size, const FormulaPlace& place, char* text, uint32_t capacity);

}  // namespace sdc::calc
