// With workbook calls: a formula cell's expression, reported before its
// cached result.
#pragma once

#include <cstdint>

#include "calc/table_walk.h"

namespace sdc::calc {

// Reader right after the entry's result flags and format class; the entry
// ends at entryStart + 3 + formulaLength. Reports the expression when the
// result will be reported and every token is known, and leaves the reader
// where it found it.
void EmitFormulaExpression(TableWalk& w, uint32_t entryStart, uint32_t formulaLength, uint32_t flags);

}  // namespace sdc::calc
