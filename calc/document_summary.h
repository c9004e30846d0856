// The document's properties ("SfxDocumentInfo") and its saved versions
// ("VersionList"), reported to the host as numbered properties.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {

// What the head of the properties says of the document: open, password
// protected (a flag byte that is not 0), or cut before the flag byte, which
// is damage. The cursor stays where it was.
enum class InfoHead { kOpen, kProtected, kCut };
InfoHead CheckDocumentInfo(Cursor& c);

// Reports the properties. With host option 114 set the dates come with their
// times (2007-03-20T17:16:44) and the editing time with any hours.
void ReadDocumentInfo(Cursor& c, Session* in);

void ReadVersionList(Cursor& c, Session* in);

// Reads a date value (year*10000 + month*100 + day); when it is there and
// valid, writes "MM/DD/YY" and a NUL into text (9 bytes) and returns true,
// else writes a NUL and returns false.
bool FormatDate(Cursor& c, char* text);
bool FormatDateValue(uint32_t value, char* text);

}  // namespace sdc::calc
