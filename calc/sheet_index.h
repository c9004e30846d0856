// Looking a position of the document stream up in the sheet index, which is
// in stream order: the one search that tells the sheet a position lies in
// and where that sheet ends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "calc/document_state.h"

namespace sdc::calc {

// How many sheets begin at or before position; 0 before the index is made.
inline uint32_t SheetsBegunBy(const DocumentState& doc, uint32_t position) {
    const SheetEntry* first = doc.sheetIndex.items;
    if (first == nullptr) return 0;
    const SheetEntry* after = std::upper_bound(first, first + doc.sheetCount, position,
                                               [](uint32_t p, const SheetEntry& e) { return p < e.offset; });
    return uint32_t(after - first);
}

}  // namespace sdc::calc
