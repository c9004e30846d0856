// Emitting the cells of the current sheet: column by column and, within a
// column, row by row, with skipped cells over the gaps. Control returns to
// the host only between records.
#include "calc/attribute_runs.h"
#include "calc/block_structure.h"
#include "calc/cell_emitters.h"
#include "calc/cell_list_walk.h"
#include "calc/cell_reading.h"
#include "calc/document_walk.h"
#include "calc/edit_cells.h"
#include "calc/format_table.h"
#include "calc/formula_cells.h"
#include "calc/records.h"
#include "calc/table_walk.h"

namespace sdc::calc {
namespace {

// A skip whose count would be negative (a cell below the current row, a
// column already longer than the sheet) emits nothing.
void SkipTo(Session* in, uint32_t target) {
    if (target >= in->save.curRow) {
        out::SkipCells(in, int32_t(target - in->save.curRow));
        in->save.curRow = uint16_t(target);
    }
}

void EmitColumnBlock(TableWalk& w, uint32_t column) {
    Session* in = w.in;
    // The first pass finishes the current column, each further one skips a
    // whole empty column.
    while (in->save.curColumn < column) {
        if (in->save.rowCount >= in->save.curRow) out::SkipCells(in, int32_t(in->save.rowCount - in->save.curRow));
        ++in->save.curColumn;
        in->save.curRow = 0;
    }
}

void EmitNothing(TableWalk&, uint32_t) {}

void EmitEntryRow(TableWalk& w, uint32_t row, uint32_t type) {
    // A cell below the current row lands on the current row: the host's place
    // and curRow never part.
    if (type != kEntryNoRow && row != w.in->save.curRow) SkipTo(w.in, row);
}

// A number cell. With formatLost (salvage only) it comes in the general
// format and the host is then told that its format was left out.
void NumberCell(TableWalk& w, uint8_t format, bool formatLost = false) {
    int32_t result = EmitNumberCell(w.in, w.c, formatLost ? kFormatGeneral : format);
    if (result == kNothingEmitted) {
        out::CellLeftOut(w.in, kLeftOutCut);  // with salvage: told, so that it is counted
        return;
    }
    if (formatLost) out::CellLeftOut(w.in, kLeftOutFormat);
    NoteStop(w, result);
    ++w.in->save.curRow;
}

// A constant number. With salvage, one whose format the damage took, and one
// in no format where its format may have been lost (the runs of a block the
// end of the stream cuts, or the style stream's formats), comes as a plain
// number, as without salvage, said to have lost its format: it might be a
// date.
void ConstantNumber(TableWalk& w, uint8_t format) {
    const CellFormatTables& t = w.in->doc.cellFormats;
    NumberCell(w, format, format == kFormatLost || (format == kFormatGeneral && (t.runsCut || t.mayBeLost)));
}

void EmitNumber(TableWalk& w) { ConstantNumber(w, kFormatGeneral); }
void EmitText(TableWalk& w) { NoteStop(w, EmitTextCell(w.in, w.c, &w.in->save.curRow)); }
void EmitFormulaNumber(TableWalk& w, uint8_t format) { NumberCell(w, format); }
void EmitLeftOut(TableWalk& w, uint32_t reason) { out::CellLeftOut(w.in, reason); }

constexpr CellRoutines kCells = {&EmitEntryRow, &EmitNumber,   &EmitText,
                                 &EmitFormulaNumber, &EmitText, &EmitEditCell, &EmitFormulaExpression, &EmitLeftOut};
constexpr TableVisitor kEmitCells = {&EmitColumnBlock, &EmitNothing, &WalkCellList<kCells>};

// With cell formats: each block's runs are read before its cells. A block
// whose runs give some cell a date or time is emitted by the formatting
// visitor, where a number takes the format of its row's run; any other
// block exactly as with the option off.
void ReadRuns(TableWalk& w, uint32_t blockLength);

void EmitEntryRowNoted(TableWalk& w, uint32_t row, uint32_t type) {
    w.in->doc.cellFormats.entryRow = row;
    EmitEntryRow(w, row, type);
}

void EmitFormattedNumber(TableWalk& w) {
    CellFormatTables& t = w.in->doc.cellFormats;
    ConstantNumber(w, FormatOfRow(t, t.entryRow));
}

constexpr TableVisitor kEmitCellsReadingRuns = {&EmitColumnBlock, &EmitNothing, &WalkCellList<kCells>, &ReadRuns};

constexpr CellRoutines kFormattedCells = {&EmitEntryRowNoted, &EmitFormattedNumber, &EmitText,
                                          &EmitFormulaNumber, &EmitText,           &EmitEditCell,
                                          &EmitFormulaExpression, &EmitLeftOut};
constexpr TableVisitor kEmitFormattedCells = {&EmitColumnBlock, &EmitNothing, &WalkCellList<kFormattedCells>,
                                              &ReadRuns};

void ReadRuns(TableWalk& w, uint32_t blockLength) {
    w.in->doc.cellFormats.runsCut = BlockCutByStreamEnd(w.in, w.blockStart, blockLength);
    ReadBlockRuns(w.in->doc.cellFormats, w.c, blockLength);
    w.visitor = w.in->doc.cellFormats.runCount != 0 ? &kEmitFormattedCells : &kEmitCellsReadingRuns;
}

// At a SheetInfo record: a sheet in which nothing moved is skipped whole;
// another sheet following asks the host whether to stop.
bool SheetEnd(DocumentWalk& d, const RecordHeader& h) {
    Session* in = d.in;
    if (in->save.curRow == 0 && in->save.curColumn == 0) {
        out::SkipCells(in, int32_t(in->save.rowCount) - int32_t(in->save.curRow));
        in->save.curRow = in->save.rowCount;
    }
    in->save.rowCount = 0;
    in->save.columnCount = 0;
    SkipContent(d.c, h);
    uint32_t next = Peek16(d.c);
    if (next == kTagSheetTrailer || next == kTagSheetGroup) return out::StopValue(out::Break(in, kBreakSheetEnd)) != 0;
    return false;
}

// The cells of one TableData record; control goes back to the host when an
// emitter's OutBreak asked for it.
bool TableCells(DocumentWalk& d, const RecordHeader& h) {
    Session* in = d.in;
    TableWalk w{in, d.c, in->doc.cellFormats.enabled ? &kEmitCellsReadingRuns : &kEmitCells, 0, 0, 0, 0, {}, {}, 0, 0};
    in->save.curRow = 0;
    in->save.curColumn = 0;
    WalkTableData(w, h);
    if (!Ok(w.c))  // a fault stopped the walk in what it was reading
        out::ReadStopped(in, in->save.sheetNumber, w.column, w.reading, w.c.faultAt,
                         w.c.fault == kFaultCutShort ? kStoppedByStreamEnd : kStoppedByLength);
    d.c = w.c;
    return w.stop != 0;
}

constexpr DocumentVisitor kReadCells = {&TableCells, &SheetEnd};

}  // namespace

int32_t ReadCells(Session* in) {
    if (in->doc.docReader == nullptr) {  // no document: nothing is left to read
        out::Break(in, kBreakDocumentEnd);
        return 0;
    }
    DocumentWalk d{in, StreamCursor(in->doc.docReader), nullptr};
    if (WalkDocument(d, kReadCells) == DocumentWalkEnd::kDataEnd) out::Break(in, kBreakDocumentEnd);
    return 0;
}

}  // namespace sdc::calc
