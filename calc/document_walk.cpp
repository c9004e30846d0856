#include "calc/document_walk.h"

namespace sdc::calc {

DocumentWalkEnd WalkDocument(DocumentWalk& d, const DocumentVisitor& visitor) {
    Session* in = d.in;
    CursorRecords records{d.c};
    DocumentWalkEnd how = DocumentWalkEnd::kDataEnd;
    bool stopped = false;  // by a record, not by a header that did not read
    // Each record's header is read where the one before left the cursor.
    const uint64_t ended = WalkChain(records, Tell(d.c), kNoChainEnd, [&](const ChainRecord& r) {
        const RecordHeader h = HeaderOf(r);
        if (h.end) {
            if (r.at < in->save.dataEnd) {  // the records end inside the body
                d.strayAt = r.at;
                // A whole header tagged EndOfData is a mark in the data, not the stream's end.
                d.strayCause = Ok(d.c) ? kStoppedByEndMark : kStoppedByStreamEnd;
            }
            stopped = true;
            return kChainStop;
        }
        bool leave = false;
        switch (h.tag) {
        case kTagDocumentBody:
            if (visitor.documentBody != nullptr)
                leave = visitor.documentBody(d, h);
            else
                in->save.dataEnd = LimitOf(h);
            break;
        case kTagSheetGroup:
            break;
        case kTagTableData:
            leave = visitor.tableData(d, h);
            break;
        case kTagSheetInfo:
            leave = visitor.sheetInfo(d, h);
            break;
        default:
            if (visitor.otherRecord != nullptr)
                leave = visitor.otherRecord(d, h);
            else
                SkipContent(d.c, h);
            break;
        }
        if (Tell(d.c) >= in->save.dataEnd) {
            if (Tell(d.c) > in->save.dataEnd && h.tag != kTagDocumentBody) {  // past the body's end
                d.strayAt = r.at;
                d.strayCause = kStoppedByLength;
            }
            stopped = true;
            return kChainStop;
        }
        if (leave) {
            how = DocumentWalkEnd::kLeft;
            stopped = true;
            return kChainStop;
        }
        return uint64_t(Tell(d.c));
    });
    // A header that did not read: the stream ends inside the body.
    if (!stopped && ended < in->save.dataEnd) {
        d.strayAt = ended;
        d.strayCause = kStoppedByStreamEnd;
    }
    return how;
}

}  // namespace sdc::calc
