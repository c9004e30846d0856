// What came out of a damaged file, in words, for stderr and -f info: the
// sheets and cells, and the cells the salvage left out, by why.
#pragma once

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <string>

namespace sdc::conv {

// "6 sheets, 400 cells; left out: 1 number whose format was lost (it might be a date or a time)"
std::string cameOutText(uint64_t sheets, uint64_t cells, const host::CellsLeftOut& leftOut);

} // namespace sdc::conv
