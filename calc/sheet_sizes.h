// The column widths and row heights of a sheet (record 0x4241, between its
// table data and its SheetInfo), reported by workbook calls.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::calc {

constexpr uint32_t kSheetColumns = 256;  // every sheet has this many columns, each with a width

// Emits one OutColumnWidths call per run of columns and one OutRowHeights
// call per run of rows of the record whose content is [start, start +
// length) in the document stream, then OutColumnFlags and OutRowFlags for
// the runs whose flags are not 0; nothing when the record does not read
// whole. The reader is left anywhere.
void EmitSheetSizes(Session* in, uint32_t start, uint32_t length);

}  // namespace sdc::calc
