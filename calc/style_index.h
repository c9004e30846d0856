// The style list indexed by entry number, so that a document with many edit
// cells costs one walk of the list, not one per cell.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Finds the first entry numbered key, in chain order. Found: styles (a cursor
// over the style stream) is at the entry's first item and itemsEnd is where
// its items end.
bool FindStyle(Session* in, Cursor& styles, uint16_t key, uint32_t* itemsEnd);

void ReleaseStyleIndex(Session* in);

}  // namespace sdc::calc
