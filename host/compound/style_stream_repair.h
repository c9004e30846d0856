// Mends an SfxStyleSheets stream in which the damage wiped stretches to
// zeros, so that the filter reads none of the zeros as styles: a damaged
// record of the style body becomes one of the same length that holds
// nothing; where a record's header is damaged, the rest of the body does.
// The item pool alone is kept with its wiped stretches in it, and they are
// given to the filter, which then loses only the items they reach: the
// pool holds the formats of every cell, and most of it is intact.
#pragma once

#include "host/compound/stream_repair.h"

namespace sdc::host {

// Mends bytes in place, holes in ascending order.
StreamRepair repairStyleStream(std::vector<uint8_t>& bytes, const std::vector<ByteRange>& holes);

} // namespace sdc::host
