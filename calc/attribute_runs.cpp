#include "calc/attribute_runs.h"

#include "calc/records.h"
#include "storage/host_blocks.h"

namespace sdc::calc {
namespace {

// Room for count runs; the old runs need not survive.
bool MakeRoom(CellFormatTables& t, uint32_t count) { return count <= t.runs.capacity || TakeArray(t.runs, count); }

// The runs record: u16 n, then n pairs of u16 last row and u16 attribute
// reference, filling the record, last rows ascending. Neighbouring runs of
// one format become one. False when the record does not parse.
bool ReadRuns(CellFormatTables& t, Cursor& c) {
    uint32_t n = Read16(c);
    if (!Ok(c) || Left(c) != 4 * n || !MakeRoom(t, n)) return false;
    bool anyDated = false;
    uint32_t lowest = 0;  // the least last row the next run may have
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t lastRow = Read16(c);
        uint8_t format = FormatOfReference(t, Read16(c));
        if (!Ok(c) || lastRow < lowest) return false;
        lowest = lastRow + 1;
        anyDated |= format != 0;
        if (count > 0 && t.runs.items[count - 1].format == format) {
            t.runs.items[count - 1].lastRow = uint16_t(lastRow);
        } else {
            t.runs.items[count++] = FormatRun{uint16_t(lastRow), format, 0};
        }
    }
    t.runCount = anyDated ? count : 0;
    return true;
}

// Where the block's runs record lies: the block begins with its cell list,
// the runs are the last of the records after it, and every record must end
// inside the block. False when there are none, or a record does not fit.
bool FindRuns(Cursor& block, uint32_t* runsStart, uint32_t* runsEnd) {
    bool first = true;
    *runsEnd = 0;
    while (Ok(block) && Left(block) > 0) {
        uint32_t tag = Read16(block);
        uint32_t length = Read32(block);
        uint32_t content = Tell(block);
        if (!Ok(block) || (first && tag != kTagCellList) || !Skip(block, length)) return false;
        first = false;
        if (tag == kTagAttributeRuns) {
            *runsStart = content;
            *runsEnd = content + length;
        }
    }
    return *runsEnd != 0;
}

}  // namespace

void ReadBlockRuns(CellFormatTables& t, Cursor& c, uint32_t blockLength) {
    t.runCount = 0;
    t.runCursor = 0;
    uint32_t back = Tell(c);
    uint64_t end = uint64_t(back) + blockLength;
    WithSubCursor(c, back, end > kStreamEnd ? kStreamEnd : end, [&](Cursor& block) {
        uint32_t runsStart = 0, runsEnd = 0;
        if (!FindRuns(block, &runsStart, &runsEnd)) return;
        WithSubCursor(block, runsStart, runsEnd, [&](Cursor& runs) {
            if (!ReadRuns(t, runs)) t.runCount = 0;
        });
    });
    SeekTo(c, back);
}

}  // namespace sdc::calc
