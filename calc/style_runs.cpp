#include "calc/style_runs.h"

#include "calc/attribute_runs.h"
#include "calc/cell_styles.h"
#include "calc/extension_calls.h"
#include "storage/cursor.h"

namespace sdc::calc {
namespace {

constexpr uint32_t kLastRow = 0xFFFF;

void EmitRun(Session* in, uint32_t column, uint32_t first, uint32_t last, uint32_t reference) {
    if (reference == kDefaultAttributes || !DescribeCellStyle(in, reference)) return;
    const uint32_t run[] = {column, first, last, reference};
    out::Extension(in, kOutStyleRun, run, 4, nullptr);
    uint32_t columns, rows;
    MergeOfStyle(in, reference, &columns, &rows);
    if (columns == 1 && rows == 1) return;
    for (uint32_t row = first; row <= last; ++row) {
        const uint32_t area[] = {column, row, column + columns - 1, row + rows - 1};
        out::Extension(in, kOutMergedRange, area, 4, nullptr);
    }
}

// The runs record: u16 n, then n pairs of u16 last row (ascending) and u16
// attribute reference, filling the record.
void EmitRunsRecord(Session* in, Cursor& c, uint32_t column) {
    uint32_t n = Read16(c);
    if (!Ok(c) || Left(c) != 4 * n) return;
    uint32_t first = 0;
    for (uint32_t i = 0; i < n && first <= kLastRow; ++i) {
        uint32_t last = Read16(c);
        uint32_t reference = Read16(c);
        if (!Ok(c) || last < first) return;
        EmitRun(in, column, first, last, reference);
        first = last + 1;
    }
}

// The records of one column block, [start, end): the runs are among them.
void EmitBlock(Session* in, Cursor& doc, uint32_t column, uint32_t start, uint64_t end) {
    RecordHeader h = FindRecord(doc, start, end, kTagAttributeRuns);
    if (h.end) return;
    WithSubCursor(doc, h.contentStart, h.ContentEnd(), [&](Cursor& runs) { EmitRunsRecord(in, runs, column); });
}

}  // namespace

void EmitStyleRuns(Session* in, const RecordHeader& table) {
    // The cells outside every run have the default style.
    DescribeCellStyle(in, kDefaultAttributes);
    Cursor doc = StreamCursor(in->doc.docReader);
    const uint64_t contentEnd = table.ContentEnd();
    // The block length table is the content of the record after this one.
    uint32_t lengthAt = NextContentOf(table);
    uint64_t at = table.contentStart;
    while (Ok(doc) && at < contentEnd) {
        SeekTo(doc, at);
        uint32_t column = Read8(doc);
        uint32_t blockLength = 0;
        bool lengthRead = Read32At(doc, &lengthAt, &blockLength);
        uint64_t end = at + 1 + blockLength;
        if (!Ok(doc) || !lengthRead || end > contentEnd) break;
        EmitBlock(in, doc, column, uint32_t(at + 1), end);
        at = end;
    }
}

}  // namespace sdc::calc
