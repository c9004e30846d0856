// The styles of a sheet's cells for the workbook calls: the attribute runs
// of every column block, each style described once, and the merged areas
// their styles start.
#pragma once

#include "calc/records.h"
#include "calc/session.h"

namespace sdc::calc {

// Emits the OutCellStyle, OutStyleRun and OutMergedRange calls of the sheet
// whose TableData record is table. A block or runs record that does not
// read ends the calls of that block; the reader is left anywhere.
void EmitStyleRuns(Session* in, const RecordHeader& table);

}  // namespace sdc::calc
