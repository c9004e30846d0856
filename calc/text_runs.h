// The character attributes of an edit cell's paragraphs (option 120, with
// the workbook calls): each attribute names an item, by its which id and
// index, of an array of the style list (a cell of pool flag 0) or of the
// item list the cell embeds; the array's slot says what the item is.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "calc/text_item_arrays.h"
#include "storage/cursor.h"

namespace sdc::calc {

// The arrays of the chain whose first entry is at first, up to end.
void ReadTextItemArrays(Cursor& c, uint64_t first, uint64_t end, TextItemArrays* arrays);
// Those of the item list an edit object embeds from place (its offset 3).
void ReadEmbeddedTextItemArrays(Cursor& c, uint64_t place, TextItemArrays* arrays);

// OutTextRun for each attribute of a paragraph: count attributes from
// attributesStart in object; the paragraph's text starts at character
// offset of the cell's text and is length characters long. Items are read
// through pool.
void EmitParagraphRuns(Session* in, Cursor& object, uint32_t attributesStart, uint32_t count, uint32_t offset,
                       uint32_t length, Cursor& pool, const TextItemArrays& arrays);

}  // namespace sdc::calc
