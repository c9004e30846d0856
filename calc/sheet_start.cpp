// Starting a sheet: announce it, read its name, measure its rows and columns,
// bring the document summary with the first sheet, and list its columns.
#include "calc/block_structure.h"
#include "calc/cell_list_walk.h"
#include "calc/document_open.h"
#include "calc/document_summary.h"
#include "calc/document_walk.h"
#include "calc/extension_calls.h"
#include "calc/output_calls.h"
#include "calc/drawing_layer.h"
#include "calc/records.h"
#include "calc/sheet_names.h"
#include "calc/sheet_sizes.h"
#include "calc/sheet_start.h"
#include "calc/style_runs.h"
#include "calc/table_walk.h"
#include "storage/child_stream.h"
#include "storage/host_blocks.h"

namespace sdc::calc {
namespace {

// ---- measuring: the highest row and column, payloads passed over ----

void MeasureNothing(TableWalk&, uint32_t) {}
void MeasureColumn(TableWalk& w, uint32_t column) {
    if (column > w.in->save.columnCount) w.in->save.columnCount = uint16_t(column);
}
void MeasureRow(TableWalk& w, uint32_t row, uint32_t type) {
    if (type != kEntryNoRow && row > w.in->save.rowCount) w.in->save.rowCount = uint16_t(row);
}
void PassFormulaNumber(TableWalk& w, uint8_t) { Skip(w.c, 8); }
void PassText(TableWalk& w) { Skip(w.c, Read16(w.c)); }
void PassEdit(TableWalk&, uint32_t, uint64_t) {}

// With salvage, the block the end of the stream cuts counts its column
// before its cell list ends: the cells read give every whole one before
// the cut, and they must lie inside the sheet.
void MeasureCutBlock(TableWalk& w, uint32_t blockLength) {
    if (!BlockCutByStreamEnd(w.in, w.blockStart, blockLength) || w.blockStart == 0) return;
    SeekTo(w.c, w.blockStart - 1);
    const uint32_t column = Read8(w.c);
    if (Ok(w.c)) MeasureColumn(w, column);
    SeekTo(w.c, w.blockStart);
}

// Numbers and texts are passed over by the walker itself.
constexpr CellRoutines kMeasureCells = {&MeasureRow, nullptr, nullptr, &PassFormulaNumber, &PassText, &PassEdit};
constexpr TableVisitor kMeasure = {&MeasureNothing, &MeasureColumn, &WalkCellList<kMeasureCells>, &MeasureCutBlock};

// The sheet's name at the cursor (a counted text), NUL-terminated in a host
// block; null when there is no block. A name cut by the end of the stream
// ends there.
char* ReadSheetName(Cursor& c, HostBlockHandle* block) {
    uint32_t n = Read16(c);  // 0 when cut
    char* name = static_cast<char*>(TakeBlock(n + 1, block));
    if (name == nullptr) return nullptr;
    uint32_t got = 0;
    while (got < n) {
        uint32_t byte = Read8(c);
        if (!Ok(c)) break;
        name[got++] = char(byte);
    }
    name[got] = 0;
    return name;
}

// The sheet's name and section flag, and with workbook calls the sheet's
// entry, measured by the walk that is ending. Returns with the cursor
// anywhere: that walk is over.
void SheetName(Session* in, Cursor& c) {
    HostBlockHandle block = nullptr;
    const char* name = ReadSheetName(c, &block);
    if (name == nullptr) return;  // no name and no second section type
    out::SectionName(in, name);
    out::SheetEntry(in, in->save.sheetNumber, true, in->save.rowCount + 1u, in->save.columnCount + 1u, name);
    GiveBackBlock(&block);

    Skip(c, kSheetInfoAfterName);
    Skip(c, Read16(c));
    Skip(c, kSheetInfoBeforeFlag);
    uint32_t flag = Read8(c);
    if (Ok(c) && flag == 0) out::SectionType(in, 1);  // the sheet announced again
}

// With workbook calls: the entry of a sheet without cells, named by its
// SheetInfo record. A sheet whose walk meets no SheetInfo is not reported.
// The reader comes back where it was.
void DescribeSheetWithoutCells(Session* in, uint16_t sheet) {
    Cursor c = StreamCursor(in->doc.docReader);
    uint32_t back = Tell(c);
    if (SeekSheetInfo(in, c, sheet)) {
        HostBlockHandle block = nullptr;
        if (const char* name = ReadSheetName(c, &block)) out::SheetEntry(in, sheet, false, 0, 0, name);
        GiveBackBlock(&block);
    }
    SeekTo(c, back);
}

// What the measuring walk notes for the workbook calls: the sheet's table
// data and where its SheetInfo begins; the sizes record lies between them.
struct MeasureNotes {
    RecordHeader table;
    uint32_t infoStart;
};

bool MeasureTable(DocumentWalk& d, const RecordHeader& h) {
    static_cast<MeasureNotes*>(d.state)->table = h;
    TableWalk w{d.in, d.c, &kMeasure, 0, 0, 0, 0, {}, {}, 0, 0};
    WalkTableData(w, h);
    d.c = w.c;
    return false;
}

bool MeasureEnd(DocumentWalk& d, const RecordHeader& h) {
    static_cast<MeasureNotes*>(d.state)->infoStart = RecordStartOf(h);
    SheetName(d.in, d.c);
    return true;
}

// The records after the table data up to the SheetInfo: the sizes record
// among them gives the column widths and row heights. A record tagged
// EndOfData ends them. Nothing when the measuring walk left the cursor
// faulted.
void EmitSizes(Session* in, Cursor& c, const MeasureNotes& notes) {
    if (notes.table.tag != kTagTableData || notes.infoStart == 0 || !Ok(c)) return;
    RecordHeader sizes = FindRecord(c, ClampToStream(notes.table.ContentEnd()), notes.infoStart, kTagSheetSizes,
                                    DataEndTag::kEndsSearch);
    if (!sizes.end) EmitSheetSizes(in, sizes.contentStart, sizes.length);
}

constexpr DocumentVisitor kMeasureSheet = {&MeasureTable, &MeasureEnd};

// Walks the sheet's records from its start up to its SheetInfo.
void MeasureSheet(Session* in) {
    in->save.rowCount = 0;
    in->save.columnCount = 0;
    MeasureNotes notes{RecordHeader{0, false, 0, 0}, 0};
    DocumentWalk d{in, StreamCursor(in->doc.docReader), &notes};
    uint32_t sheetStart = Tell(d.c);
    WalkDocument(d, kMeasureSheet);
    ++in->save.rowCount;
    ++in->save.columnCount;
    if (out::Registered(in, kOutColumnWidths) || out::Registered(in, kOutRowHeights)) EmitSizes(in, d.c, notes);
    if (notes.table.tag == kTagTableData && in->doc.cellStyles.enabled != 0) EmitStyleRuns(in, notes.table);
    SeekTo(d.c, sheetStart);
}

void EmitFormat(Session* in, int32_t k, const int32_t* parts) {
    out::TagBegin(in, SDC_TAG_FORMAT, k, nullptr);
    for (const int32_t* p = parts; *p != 0; ++p) {
        if (*p < 0) out::Char(in, -*p);
        else out::SpecialChar(in, *p);
    }
    out::TagEnd(in, SDC_TAG_FORMAT, k);
}

// The three formats number cells refer to: date, time, date and time.
// Positive entries are element codes, negative ones literal characters.
void EmitFormats(Session* in) {
    constexpr int32_t kDate[] = {kElementMonth, -'/', kElementDay, -'/', kElementYear, 0};
    constexpr int32_t kTime[] = {kElementHours, -':', kElementMinutes, -':', kElementSeconds, -' ', kElementAmPm, 0};
    constexpr int32_t kDateTime[] = {kElementMonth, -'/', kElementDay,     -'/', kElementYear,    -' ', kElementHours,
                                     -':',          kElementMinutes, -':', kElementSeconds, -' ', kElementAmPm, 0};
    EmitFormat(in, kDataFormatDate, kDate);
    EmitFormat(in, kDataFormatTime, kTime);
    EmitFormat(in, kDataFormatDateTime, kDateTime);
}

// Once per document: properties, versions, the date base and the formats.
// False when the properties stream cannot be read.
bool EmitDocumentSummary(StreamHandle file, Session* in) {
    if (OpenChildReader(file, kStreamProperties, &in->doc.infoReader) != ChildOpen::kOpened) return false;
    Cursor info = StreamCursor(in->doc.infoReader);
    ReadDocumentInfo(info, in);
    CloseChildReader(&in->doc.infoReader);

    if (OpenChildReader(file, kStreamVersions, &in->doc.infoReader) == ChildOpen::kOpened) {
        Cursor versions = StreamCursor(in->doc.infoReader);
        ReadVersionList(versions, in);
        CloseChildReader(&in->doc.infoReader);
    }
    out::SetAttribute(in, kAttributeDateBase, SDC_DATE_BASE_JULIAN);
    EmitFormats(in);
    in->doc.summaryDone = 1;
    return true;
}

void ColumnLabels(Session* in) {
    out::ColumnListBegin(in);
    for (uint16_t j = 0; j < in->save.columnCount; ++j) {
        uint16_t label[2];
        int32_t count;
        if (j < 26) {
            label[0] = uint16_t(0x41 + j);
            label[1] = 0;
            count = 1;
        } else {
            label[0] = uint16_t(0x40 + j / 26);
            label[1] = uint16_t(0x41 + j % 26);
            count = 2;
        }
        uint32_t word = 0;
        out::ColumnLabel(in, label, count, &word);
        out::ColumnSetting(in, word);
        out::SetAttribute(in, kAttributeColumn, 1);
    }
    out::ColumnListEnd(in);
    const uint32_t tableInfo[3] = {kTableInfoKind, in->save.rowCount, 1};
    out::TableInfo(in, tableInfo);
}

}  // namespace

int32_t StartSection(StreamHandle file, Session* in) {
    // After the end has been reported (or with no document) the end is
    // reported again; the index is never read past its last entry.
    const uint16_t current = in->save.sheetNumber;
    if (current == kSheetNumberBeforeFirst) EmitSheetNames(in);
    uint16_t next = current >= in->doc.sheetCount && current != kSheetNumberBeforeFirst ? in->doc.sheetCount
                                                                                        : uint16_t(current + 1);
    while (next < in->doc.sheetCount && in->doc.sheetIndex.items[next].kind != kSheetHasCells) {
        if (out::WorkbookCalls(in) && in->doc.docReader != nullptr) DescribeSheetWithoutCells(in, next);
        ++next;
    }
    if (next >= in->doc.sheetCount || in->doc.docReader == nullptr) {
        in->save.sheetNumber = in->doc.sheetCount;
        out::Break(in, kBreakDocumentEnd);
        return 0;
    }
    in->save.sheetNumber = next;
    Cursor doc = StreamCursor(in->doc.docReader);
    SeekTo(doc, in->doc.sheetIndex.items[next].offset);
    out::SectionType(in, 0);

    MeasureSheet(in);

    if (in->doc.summaryDone == 0) {
        if (!EmitDocumentSummary(file, in)) {
            CloseDocument(in);
            return kFilterBadFile;
        }
        EmitDrawingLayer(in);
    }
    ColumnLabels(in);
    return 0;
}

}  // namespace sdc::calc
