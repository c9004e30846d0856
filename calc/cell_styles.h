// Cell styles for the workbook calls: every attribute set of the style
// stream's item pool resolved, at open, into the items a workbook shows
// (font, fill, alignment, borders, protection, merge, number format), so
// that a sheet's attribute runs can describe each style once and place it.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::calc {

// At the end of a successful open, when the workbook calls are on and the
// host registered the style routines: reads the pool. Without a pool that
// reads, no style is known and every run has the default style.
void PrepareCellStyles(StreamHandle file, Session* in);
void ReleaseCellStyles(Session* in);

// Emits OutCellStyle for the attribute reference the first time it is
// asked for; false for a reference without a set (the default style).
bool DescribeCellStyle(Session* in, uint32_t reference);

// The merged area a style starts: columns and rows it spans (1 and 1 when
// it starts none).
void MergeOfStyle(const Session* in, uint32_t reference, uint32_t* columns, uint32_t* rows);

}  // namespace sdc::calc
