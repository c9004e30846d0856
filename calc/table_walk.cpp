#include "calc/table_walk.h"

namespace sdc::calc {
namespace {

uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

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
                if (!w.visitor->cellList(w, &formulaCursor)) return;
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
