// The walk over one TableData record (file format 4.1): column blocks, cell lists and cell
// entries, with the block length and formula length tables beside them.
// Measuring a sheet and emitting its cells both run this one walk, with
// different visitors, so both find exactly the same unit boundaries; the
// walker, not the visitor, decides where every unit ends.
#pragma once

#include <cstdint>

#include "calc/records.h"
#include "calc/session.h"

namespace sdc::calc {

struct TableWalk;

// What a walk does at each cell entry. A routine reads only the payload it
// is handed; the walker then moves to the entry's end.
struct CellRoutines {
    void (*entry)(TableWalk& w, uint32_t row, uint32_t type);  // row and type read, before offset 3
    // Null number and text routines: the walker passes over those payloads.
    void (*number)(TableWalk& w);                              // cursor at the 8-byte number
    void (*text)(TableWalk& w);                                // cursor at a counted text
    void (*formulaNumber)(TableWalk& w, uint8_t format);       // cursor at the 8-byte result
    void (*formulaText)(TableWalk& w);                         // cursor at the counted text result
    void (*edit)(TableWalk& w, uint32_t objectStart, uint64_t objectEnd);
    // Before a formula's result, cursor after its flags and format class; the
    // entry ends at entryStart + 3 + formulaLength. Called only when the flags
    // were read. Must leave the cursor where it found it. May be null.
    void (*formula)(TableWalk& w, uint32_t entryStart, uint32_t formulaLength, uint32_t flags) = nullptr;
    // A cell the walker leaves out with salvage (a kLeftOut... reason). May be null.
    void (*leftOut)(TableWalk& w, uint32_t reason) = nullptr;
};

// The walk over the entries of one cell list, cursor at its entry count;
// false when a read of it faulted. Made for one set of cell
// routines by WalkCellList (calc/cell_list_walk.h), so that the routines of a
// cell are called directly and not through a pointer per cell.
using CellListWalk = bool (*)(TableWalk& w, uint32_t* formulaCursor);

// What a walk does at each column block.
struct TableVisitor {
    void (*columnBlock)(TableWalk& w, uint32_t column);   // before the block's records
    void (*cellListRead)(TableWalk& w, uint32_t column);  // after a cell list and its formula lengths
    CellListWalk cellList;
    // Cursor at the block's first record, the block length fetched; the
    // visitor must leave the cursor where it found it, and may hand the rest
    // of the block to another visitor (w.visitor). May be null.
    void (*blockStart)(TableWalk& w, uint32_t blockLength) = nullptr;
};

struct TableWalk {
    Session* in;
    Cursor c;  // over the document stream
    const TableVisitor* visitor;
    uint16_t stop;           // result of the last emitter call in this record
    uint32_t blockStart;     // position of the current block's first record
    uint64_t blockEnd;       // where the current block ends, once its cell list is read
    uint32_t blockLengthCursor;
    ValuesAhead formulaLengths;  // of the table after the current cell list
    ValuesAhead blockLengths;    // of the table after the TableData record
    uint32_t column;             // of the current block
    uint8_t reading;             // what the walk reads (kStoppedIn...): where a fault stops it
};

// Format numbers of number cells: 0 general, then the sub-kinds of a
// formatted data cell (1 date, 2 time, 3 date and time).
constexpr uint8_t kFormatGeneral = 0;
constexpr uint8_t kFormatDate = kDataFormatDate;
constexpr uint8_t kFormatTime = kDataFormatTime;
constexpr uint8_t kFormatDateTime = kDataFormatDateTime;
// A truth value: emitted as a general number, announced by a workbook call.
constexpr uint8_t kFormatBoolean = 4;
constexpr int32_t kClassBoolean = 1024;

// A formula's format class (2 date, 4 time, 6 date and time, 1024 truth
// value) as a format number.
constexpr uint8_t FormatOfClass(uint32_t formatClass) {
    return formatClass == 2                ? kFormatDate
           : formatClass == 4              ? kFormatTime
           : formatClass == 6              ? kFormatDateTime
           : formatClass == kClassBoolean ? kFormatBoolean
                                           : kFormatGeneral;
}

// Walks the content of the TableData record h. Ends at the end of the
// content, or at the first unit whose reads faulted.
void WalkTableData(TableWalk& w, const RecordHeader& h);

}  // namespace sdc::calc
