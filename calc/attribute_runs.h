// The attribute runs of a column block (file format 5), as format numbers by row: read at
// the start of each block, looked up for each of its number cells.
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {


// The format of the cells that an attribute reference (from a run) governs.
inline uint8_t FormatOfReference(const CellFormatTables& t, uint32_t reference) {
    if (reference == kDefaultAttributes) return 0;
    if (reference >= t.setCount) return t.beyondSets;
    return t.setFormats[reference];
}

// Reads the runs of the column block whose first record is at the cursor and
// which spans blockLength bytes from there. Reads nothing outside the block
// and leaves the cursor where it was. A block whose records or runs do not
// parse, or whose runs give no cell a date or time format, keeps no runs.
void ReadBlockRuns(CellFormatTables& t, Cursor& c, uint32_t blockLength);

// The format of the block's cell at row: the first run whose last row is at
// or above it. Rows that ascend cost a step or two; a row behind the last one
// looked up is found by halving.
inline uint8_t FormatOfRow(CellFormatTables& t, uint32_t row) {
    if (t.runCount == 0) return 0;
    const FormatRun* runs = t.runs.items;
    uint32_t i = t.runCursor;
    if (i != 0 && row <= runs[i - 1].lastRow) {
        uint32_t low = 0, high = i;  // the run lies in [low, high)
        while (low < high) {
            uint32_t mid = low + (high - low) / 2;
            if (runs[mid].lastRow < row) low = mid + 1;
            else high = mid;
        }
        i = low;
    } else {
        while (i < t.runCount && runs[i].lastRow < row) ++i;
    }
    t.runCursor = i;
    return i < t.runCount ? runs[i].format : 0;
}

}  // namespace sdc::calc
