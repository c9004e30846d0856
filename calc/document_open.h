// Opening a document: the three streams every document has, the style list,
// the protection check and the index of its sheets. Closing releases its
// readers, the sheet index and every table made at open; the entry points
// that give up on a document close it too.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "interface/filter_abi.h"

namespace sdc::calc {

// kFilterOk, or kFilterBadFile, kFilterNoCells or kFilterProtected after
// releasing everything; fills info once the document is known to be readable.
int32_t OpenDocument(StreamHandle file, FileInfo* info, Session* in);

// Safe on a half-opened document and when called twice.
void CloseDocument(Session* in);

}  // namespace sdc::calc
