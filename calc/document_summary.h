// The document's properties ("SfxDocumentInfo") and its saved versions
// ("VersionList"), reported to the host as numbered properties.
#pragma once

#include <cstdint>

#include "interface/filter_instance.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Whether the properties mark the document as password protected: a flag
// byte that is not 0, or one the end of the stream has cut. The cursor stays
// where it was.
bool DocumentProtected(Cursor& c);

// Reports the properties.
void ReadDocumentInfo(Cursor& c, FilterInstance* in);

void ReadVersionList(Cursor& c, FilterInstance* in);

// Reads a date value (year*10000 + month*100 + day); when it is there and
// valid, writes "MM/DD/YY" and a NUL into text (9 bytes) and returns true,
// else writes a NUL and returns false.
bool FormatDate(Cursor& c, char* text);

}  // namespace sdc::calc
