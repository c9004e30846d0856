#include "calc/table_walk.h"

#include "calc/block_structure.h"

namespace sdc::calc {
namespace {

uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

}  // namespace

void WalkTableData(TableWalk& w, const RecordHeader& h) {
    Cursor& c = w.c;
    const uint64_t contentEnd = h.ContentEnd();
    // The block length table is the content of the record after this one.
    w.blockLengthCursor = Clamp32(contentEnd + 6);
    w.blockEnd = 0;
    while (Tell(c) < contentEnd) {
        uint32_t column = Read8(c);
        if (!Ok(c)) return;
        w.visitor->columnBlock(w, column);
        // The block length counts the bytes after the column number; one the
        // stream cuts runs past the end, so the block's records go on to there.
        // With salvage, such a block ends where its own records do.
        uint32_t blockLength = 0;
        if (!Read32At(c, &w.blockLengthCursor, &blockLength)) {
            blockLength = w.in->salvage ? BlockLengthFromRecords(c, contentEnd, w.in->docStreamEnd) : kLengthPastTheEnd;
        }
        w.blockStart = Tell(c);
        if (w.visitor->blockStart != nullptr) w.visitor->blockStart(w, blockLength);
        do {
            RecordHeader record = ReadRecordHeader(c);
            if (record.end) return;
            if (record.tag == kTagCellList) {
                uint32_t formulaCursor = Clamp32(record.ContentEnd() + 6);
                if (!w.visitor->cellList(w, &formulaCursor)) return;
                RecordHeader lengths = ReadRecordHeader(c);
                if (lengths.end) return;
                SkipContent(c, lengths);
                w.blockEnd = uint64_t(record.contentStart - 6) + blockLength;
                w.visitor->cellListRead(w, column);
            } else {
                SkipContent(c, record);
            }
        } while (Tell(c) < w.blockEnd);
    }
}

}  // namespace sdc::calc
