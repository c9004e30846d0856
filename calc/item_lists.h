// Item lists: the style list of the style stream, and the item list an edit
// cell may embed. Both are chains of entries at absolute positions.
#pragma once

#include <cstdint>

#include "interface/filter_instance.h"
#include "storage/buffered_reader.h"

namespace sdc::calc {

constexpr uint16_t kStyleTextItem = 4022;     // the entry whose items carry a cell text
constexpr uint16_t kPassedItemFirst = 3994;   // embedded entries from here up to 4022 lead on

// Walks the style stream from its start. When it holds a style list, stores
// its position in styleListPos and the end of the style body in styleListEnd.
bool LocateStyleList(BufferedReader* r, FilterInstance* in);

// Reader at an item list locator inside an edit object: whether the chain it
// points to reaches entry 4022.
bool ScanEmbeddedItemList(BufferedReader* r);

// Searches the style list for the entry numbered key. Found: the reader is at
// the entry's first item and itemsEnd is where its items end.
bool SearchStyleList(BufferedReader* r, uint32_t listPos, uint32_t listEnd, uint16_t key, uint32_t* itemsEnd);

}  // namespace sdc::calc
