#include "calc/table_walk.h"

#include "calc/block_structure.h"
#include "calc/sheet_index.h"

namespace sdc::calc {
namespace {

// Where the sheet that holds position ends: at the next sheet's start (the
// index is in stream order). The last sheet, and any walk before the index is
// made, end with the data. A read that runs on through later sheets (a host
// that does not stop at sheet ends) finds each one's own end.
uint32_t SheetLimit(const Session* in, uint32_t position) {
    const uint32_t next = SheetsBegunBy(in->doc, position);
    return next < in->doc.sheetCount && in->doc.sheetIndex.items != nullptr ? in->doc.sheetIndex.items[next].offset
                                                                             : kStreamEnd;
}

// A TableData or block whose length runs past its sheet's end (damage) would
// take every later sheet's records as its own, for every sheet again. It ends
// at the next sheet instead, and the sheet's walk with it, exactly as it ended
// when it ran on to the end of the data.
void EndAtNextSheet(TableWalk& w) { SeekTo(w.c, w.in->save.dataEnd); }

}  // namespace

void WalkTableData(TableWalk& w, const RecordHeader& h) {
    Cursor& c = w.c;
    const uint64_t contentEnd = h.ContentEnd();
    // The block length table is the content of the record after this one.
    w.blockLengthCursor = NextContentOf(h);
    w.blockEnd = 0;
    const uint32_t sheetEnd = SheetLimit(w.in, h.contentStart);
    CursorRecords records{c};
    while (Tell(c) < contentEnd) {
        if (Tell(c) >= sheetEnd) return EndAtNextSheet(w);
        w.reading = kStoppedInColumnNumber;
        uint32_t column = Read8(c);
        if (!Ok(c)) return;
        w.column = column;
        w.visitor->columnBlock(w, column);
        // The block length counts the bytes after the column number; one the
        // stream cuts runs past the end, so the block's records go on to there.
        // With salvage, such a block ends where its own records do. The
        // lengths are read ahead, many at a time, so that a block costs no
        // seek away to the table and back.
        uint32_t blockLength = 0;
        if (!Read32Ahead(c, &w.blockLengthCursor, &blockLength, w.blockLengths)) {
            blockLength = w.in->doc.salvage ? BlockLengthFromRecords(c, contentEnd, w.in->doc.docStreamEnd)
                                            : kLengthPastTheEnd;
        }
        w.blockStart = Tell(c);
        if (w.visitor->blockStart != nullptr) w.visitor->blockStart(w, blockLength);
        // The block's records, each header read where the one before left
        // the cursor, at least one of them. The walk of the table ends with
        // one that does not read or is EndOfData, and at the sheet's end.
        bool blockRead = false;
        const auto nextHeader = [&] {
            if (Tell(c) >= sheetEnd) {
                EndAtNextSheet(w);
                return kChainStop;
            }
            w.reading = kStoppedInRecordHeader;
            return uint64_t(Tell(c));
        };
        const uint64_t first = nextHeader();
        if (first == kChainStop) return;
        WalkChain(records, first, kNoChainEnd, [&](const ChainRecord& r) {
            const RecordHeader record = HeaderOf(r);
            if (record.end) return kChainStop;
            if (record.tag == kTagCellList) {
                uint32_t formulaCursor = NextContentOf(record);
                w.reading = kStoppedInCellList;
                if (!w.visitor->cellList(w, &formulaCursor)) return kChainStop;
                w.reading = kStoppedInFormulaLengths;
                RecordHeader lengths = ReadRecordHeader(c);
                if (lengths.end) return kChainStop;
                SkipContent(c, lengths);
                // The block length counts from the cell list's own header.
                w.blockEnd = uint64_t(RecordStartOf(record)) + blockLength;
                w.visitor->cellListRead(w, column);
            } else {
                SkipContent(c, record);
            }
            if (Tell(c) < w.blockEnd) return nextHeader();
            blockRead = true;
            return kChainStop;
        });
        if (!blockRead) return;
    }
}

}  // namespace sdc::calc
