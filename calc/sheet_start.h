// Starting the next sheet that has cells: its type, name, size and column
// labels, and with the first one the document summary. Past the last sheet,
// the end of the document.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "interface/filter_abi.h"

namespace sdc::calc {

// 0, or kFilterBadFile (the document closed) when the properties stream
// cannot be read for the summary.
int32_t StartSection(StreamHandle file, Session* in);

}  // namespace sdc::calc
