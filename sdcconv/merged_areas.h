// The merged areas a workbook can hold: inside its last row and column,
// more than one cell each, and none over another. Of areas that overlap,
// the one that starts in the higher row is kept (in one row, the one the
// document gives first): a sweep down the rows with the areas open at each
// row, which never overlap, ordered by column; time n log n and memory n
// in the number of areas, whatever their sizes.
#pragma once

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <vector>

namespace sdc::conv {

struct ResolvedMerges {
    std::vector<host::MergedRange> kept; // by first row, then in the document's order
    uint64_t overlapping = 0;            // left out for lying over one kept
    uint64_t outside = 0;                // left out for passing the last row or column
};

ResolvedMerges resolveMerges(const std::vector<host::MergedRange>& merges, uint32_t lastRow, uint32_t lastColumn);

} // namespace sdc::conv
