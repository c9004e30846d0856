// The document's properties ("SfxDocumentInfo") and its saved versions
// ("VersionList"), reported to the host as numbered properties.
#pragma once

#include <cstdint>

#include "interface/filter_instance.h"
#include "storage/buffered_reader.h"

namespace sdc::calc {

constexpr uint16_t kCheckMode = 1;
constexpr uint16_t kEmitMode = 0;

// Check mode: returns the protection flag byte (or -1 when the stream ends
// before it) and leaves the reader where it was. Emit mode: reports the
// properties and returns 0.
int32_t ReadDocumentInfo(BufferedReader* r, uint16_t mode, FilterInstance* in);

void ReadVersionList(BufferedReader* r, FilterInstance* in);

// Reads a date value (year*10000 + month*100 + day); when valid, writes
// "MM/DD/YY" and a NUL into text (9 bytes) and returns 1, else writes a NUL
// and returns 0.
int32_t FormatDate(BufferedReader* r, char* text);

}  // namespace sdc::calc
