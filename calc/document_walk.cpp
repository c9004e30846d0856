#include "calc/document_walk.h"

namespace sdc::calc {

DocumentWalkEnd WalkDocument(DocumentWalk& d, const DocumentVisitor& visitor) {
    Session* in = d.in;
    CursorRecords records{d.c};
    DocumentWalkEnd how = DocumentWalkEnd::kDataEnd;
    // Each record's header is read where the one before left the cursor.
    WalkChain(records, Tell(d.c), kNoChainEnd, [&](const ChainRecord& r) {
        const RecordHeader h = HeaderOf(r);
        if (h.end) return kChainStop;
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
        if (Tell(d.c) >= in->save.dataEnd) return kChainStop;
        if (leave) {
            how = DocumentWalkEnd::kLeft;
            return kChainStop;
        }
        return uint64_t(Tell(d.c));
    });
    return how;
}

}  // namespace sdc::calc
