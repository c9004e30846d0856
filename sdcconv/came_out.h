// What came out of a damaged file, in words, for stderr and -f info: the
// sheets and cells, the cells the salvage left out, and the numbers it gave
// without their formats.
#pragma once

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <string>

namespace sdc::conv {

// "6 sheets, 401 cells; 1 number whose format the damage took is given as a plain number (it might be a date or a
// time)"
std::string cameOutText(uint64_t sheets, uint64_t cells, const host::CellsLeftOut& leftOut);

} // namespace sdc::conv
