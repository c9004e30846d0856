// The record loop of the document stream (file format 3.2), shared by the sheet index at open,
// the measuring of a sheet at its start and the reading of its cells: the
// walker handles the records every walk treats alike and the ends of the
// data; a visitor handles the two records the walks tell apart.
#pragma once

#include "calc/records.h"
#include "calc/session.h"

namespace sdc::calc {

struct DocumentWalk;

// Each routine is called with the cursor right after the record's header and
// returns true to leave the walk after this record.
struct DocumentVisitor {
    bool (*tableData)(DocumentWalk& d, const RecordHeader& h);
    bool (*sheetInfo)(DocumentWalk& d, const RecordHeader& h);
    // Null: the DocumentBody record sets in->save.dataEnd. A walk that only
    // looks aside (for a sheet's name) enters it and keeps the end it has.
    bool (*documentBody)(DocumentWalk& d, const RecordHeader& h) = nullptr;
    // Null: any other record is passed over. Otherwise it sees every record
    // the walk does not tell apart, and must leave the cursor at its end.
    bool (*otherRecord)(DocumentWalk& d, const RecordHeader& h) = nullptr;
};

struct DocumentWalk {
    Session* in;
    Cursor c;     // over the document stream
    void* state;  // the visitor's own
    // Where the records stopped ending with the document body: the header
    // of a record that runs past the body's end, or the place the stream
    // ended before it (kStoppedBy... in strayCause); kNoStray where they end
    // with it or a visitor left first.
    uint64_t strayAt = kNoStray;
    uint32_t strayCause = 0;
    static constexpr uint64_t kNoStray = UINT64_MAX;
};

enum class DocumentWalkEnd {
    kDataEnd,  // EndOfData, or the end of the document body (dataEnd)
    kLeft,     // a visitor asked to leave
};

// Walks records from the cursor. DocumentBody sets in->save.dataEnd (unless the
// visitor has a routine for it), SheetGroup is entered, any other record but
// the visitor's is passed over. After each record the end of the body is
// tested before the visitor's wish.
DocumentWalkEnd WalkDocument(DocumentWalk& d, const DocumentVisitor& visitor);

}  // namespace sdc::calc
