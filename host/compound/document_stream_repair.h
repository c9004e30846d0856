// Mends a StarCalcDocument stream in which the damage wiped stretches to
// zeros, so that the filter reads every record the damage spared and none
// of the zeros: a damaged record is replaced by one of the same length that
// holds nothing, so that every later record stays where it was. Inside a
// sheet's TableData only the damaged column blocks go, found through the
// block length table; a damaged SheetInfo becomes one without a name, so
// that the sheet still ends where it did. Where a record's own header is
// damaged nothing after it can be placed, and the stream ends there.
#pragma once

#include "host/compound/stream_repair.h"

namespace sdc::host {

// Mends bytes in place, holes in ascending order; bytes may become shorter.
StreamRepair repairDocumentStream(std::vector<uint8_t>& bytes, const std::vector<ByteRange>& holes);

} // namespace sdc::host
