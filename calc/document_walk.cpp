#include "calc/document_walk.h"

namespace sdc::calc {

DocumentWalkEnd WalkDocument(DocumentWalk& d, const DocumentVisitor& visitor) {
    Session* in = d.in;
    for (;;) {
        RecordHeader h = ReadRecordHeader(d.c);
        if (h.end) return DocumentWalkEnd::kDataEnd;
        bool leave = false;
        switch (h.tag) {
        case kTagDocumentBody:
            if (visitor.documentBody != nullptr) leave = visitor.documentBody(d, h);
            else in->save.dataEnd = LimitOf(h);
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
            if (visitor.otherRecord != nullptr) leave = visitor.otherRecord(d, h);
            else SkipContent(d.c, h);
            break;
        }
        if (Tell(d.c) >= in->save.dataEnd) return DocumentWalkEnd::kDataEnd;
        if (leave) return DocumentWalkEnd::kLeft;
    }
}

}  // namespace sdc::calc
