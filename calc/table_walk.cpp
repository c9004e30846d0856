#include "calc/table_walk.h"

namespace sdc::calc {
namespace {

constexpr uint8_t kFormulaHasNumber = 0x08;
constexpr uint8_t kFormulaHasText = 0x10;

uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

// Moves to a unit's end, unless what was read already lies past it (a length
// too small for its own content): then the walk goes on from there, so that
// it never moves back.
void FinishUnit(BufferedReader* r, uint64_t end) {
    if (end > ReaderTell(r)) ReaderSeekTo(r, end);
}

void FormulaEntry(TableWalk& w, uint32_t entryStart, uint32_t* formulaCursor) {
    BufferedReader* r = w.r;
    uint32_t f = ReadU32At(r, formulaCursor);
    int32_t flags = ReadByte(r);
    int32_t formatClass = ReadU16(r);
    if (flags >= 0 && (flags & kFormulaHasNumber) != 0) {
        w.visitor->formulaNumber(w, FormatOfClass(formatClass));
    } else if (flags >= 0 && (flags & kFormulaHasText) != 0) {
        w.visitor->formulaText(w);
    }
    // F counts from entry offset 3 to the entry's end.
    FinishUnit(r, EndOf(entryStart, 3) + f);
}

void EditEntry(TableWalk& w) {
    BufferedReader* r = w.r;
    ReadU16(r);
    uint32_t e = ReadU32(r);
    uint32_t objectStart = ReaderTell(r);
    uint64_t objectEnd = EndOf(objectStart, e);
    w.visitor->edit(w, objectStart, objectEnd);
    // Whatever was read inside (or outside, for an embedded item list), the
    // entry goes on at the object's end.
    ReaderSeekTo(r, objectEnd);
}

// Returns false at the end of the stream.
bool CellList(TableWalk& w, uint32_t* formulaCursor) {
    BufferedReader* r = w.r;
    int32_t count = ReadU16(r);
    if (count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t entryStart = ReaderTell(r);
        int32_t row, type;
        if (const uint8_t* e = TakeInWindow(r, 3)) {  // the usual case: one test for three bytes
            row = e[0] | e[1] << 8;
            type = e[2];
        } else {
            row = ReadU16(r);
            type = ReadByte(r);
            if (row < 0 || type < 0) return false;
        }
        w.visitor->entry(w, uint32_t(row), uint32_t(type));
        ReadByte(r);
        switch (type) {
        case 1: w.visitor->number(w); break;
        case 2:
        case 6: w.visitor->text(w); break;
        case 3: FormulaEntry(w, entryStart, formulaCursor); break;
        case 5: EditEntry(w); break;
        default: break;  // 0, 4 and 7 to 255 carry nothing
        }
        if (r->atEnd) return false;
    }
    return true;
}

}  // namespace

void WalkTableData(TableWalk& w, const RecordHeader& h) {
    BufferedReader* r = w.r;
    const uint64_t contentEnd = h.ContentEnd();
    // The block length table is the content of the record after this one.
    w.blockLengthCursor = Clamp32(contentEnd + 6);
    w.blockEnd = 0;
    while (ReaderTell(r) < contentEnd) {
        int32_t column = ReadByte(r);
        if (column < 0) return;
        w.visitor->columnBlock(w, uint32_t(column));
        // B counts the bytes after the column number.
        uint32_t blockLength = ReadU32At(r, &w.blockLengthCursor);
        w.blockStart = ReaderTell(r);
        if (w.visitor->blockStart != nullptr) w.visitor->blockStart(w, blockLength);
        do {
            RecordHeader record = ReadRecordHeader(r);
            if (record.tag == kTagEndOfData) return;
            if (record.tag == kTagCellList) {
                uint32_t formulaCursor = Clamp32(record.ContentEnd() + 6);
                if (!CellList(w, &formulaCursor)) return;
                RecordHeader lengths = ReadRecordHeader(r);
                if (lengths.tag == kTagEndOfData) return;
                SkipContent(r, lengths);
                w.blockEnd = uint64_t(record.contentStart - 6) + blockLength;
                w.visitor->cellListRead(w, uint32_t(column));
            } else {
                SkipContent(r, record);
            }
        } while (ReaderTell(r) < w.blockEnd);
    }
}

}  // namespace sdc::calc
