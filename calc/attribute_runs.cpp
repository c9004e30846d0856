#include "calc/attribute_runs.h"

#include "calc/bounded_reads.h"
#include "calc/host_blocks.h"
#include "calc/records.h"

namespace sdc::calc {
namespace {

// Room for count runs; the old runs need not survive.
bool MakeRoom(CellFormatTables& t, uint32_t count) {
    if (count <= t.runCapacity) return true;
    GiveBackBlock(&t.runsHandle);
    t.runs = static_cast<FormatRun*>(TakeBlock(count * uint32_t(sizeof(FormatRun)), &t.runsHandle));
    t.runCapacity = t.runs != nullptr ? count : 0;
    return t.runs != nullptr;
}

// The runs record: u16 n, then n pairs of u16 last row and u16 attribute
// reference, filling the record, last rows ascending. Neighbouring runs of
// one format become one. False when the record does not parse.
bool ReadRuns(CellFormatTables& t, Bounded& b) {
    uint32_t n = ReadU16In(b);
    if (!b.ok || BoundedLeft(b) != 4 * n || !MakeRoom(t, n)) return false;
    bool anyDated = false;
    int32_t previous = -1;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t lastRow = ReadU16In(b);
        uint8_t format = FormatOfReference(t, ReadU16In(b));
        if (!b.ok || int32_t(lastRow) <= previous) return false;
        previous = int32_t(lastRow);
        anyDated |= format != 0;
        if (count > 0 && t.runs[count - 1].format == format) {
            t.runs[count - 1].lastRow = uint16_t(lastRow);
        } else {
            t.runs[count++] = FormatRun{uint16_t(lastRow), format, 0};
        }
    }
    t.runCount = anyDated ? count : 0;
    return true;
}

}  // namespace

void ReadBlockRuns(CellFormatTables& t, BufferedReader* r, uint32_t blockLength) {
    t.runCount = 0;
    t.runCursor = 0;
    uint32_t back = ReaderTell(r);
    uint64_t end = uint64_t(back) + blockLength;
    Bounded b{r, back, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end), true};
    // The block begins with its cell list; the runs are the last of the
    // records after it. Every record must end inside the block.
    uint32_t runsStart = 0, runsEnd = 0;
    bool first = true;
    while (b.ok && BoundedLeft(b) > 0) {
        uint32_t tag = ReadU16In(b);
        uint32_t length = ReadU32In(b);
        uint32_t content = BoundedPos(b);
        if (!b.ok || (first && tag != kTagCellList) || !SkipIn(b, length)) {
            runsEnd = 0;
            break;
        }
        first = false;
        if (tag == kTagAttributeRuns) {
            runsStart = content;
            runsEnd = content + length;
        }
    }
    if (runsEnd != 0) {
        Bounded runs = BoundedView(r, runsStart, runsEnd);
        if (!ReadRuns(t, runs)) t.runCount = 0;
    }
    ReaderSeekTo(r, back);
}

}  // namespace sdc::calc
