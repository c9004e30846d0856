// Opening a document: the three streams every document has, the style list,
// the protection check, and the index of its sheets. Closing releases them.
#include <cstring>

#include "calc/cell_formats.h"
#include "calc/cell_styles.h"
#include "calc/document_open.h"
#include "calc/document_summary.h"
#include "calc/document_walk.h"
#include "calc/extension_calls.h"
#include "calc/item_lists.h"
#include "calc/records.h"
#include "calc/sheet_names.h"
#include "calc/style_index.h"
#include "storage/child_stream.h"
#include "storage/host_options.h"

namespace sdc::calc {
namespace {

constexpr Growth kIndexGrowth = {200, 1, 200};  // room for 200 more sheets at a time

struct IndexState {
    uint32_t closed;  // sheets whose end has been found
    bool hasData;     // the open sheet has a TableData record with content
    bool full;        // no room for more sheets
    bool countPast;   // past the most sheets read, the walk goes on to count them
    uint32_t past;    // sheets counted past the index
    bool pastOpen;    // past the index, a sheet whose end no sheet follows (the last one)
    bool sheetEnded;  // the last sheet begun has its SheetInfo: a walk that stops now loses no half sheet
};

bool IndexTable(DocumentWalk& d, const RecordHeader& h) {
    auto* s = static_cast<IndexState*>(d.state);
    s->sheetEnded = false;
    if (h.length != 0) s->hasData = true;
    SkipContent(d.c, h);
    return false;
}

bool IndexSheetEnd(DocumentWalk& d, const RecordHeader& h) {
    auto* s = static_cast<IndexState*>(d.state);
    Session* in = d.in;
    SkipContent(d.c, h);
    s->sheetEnded = Ok(d.c);  // the stream does not end inside it
    uint32_t next = Peek16(d.c);
    if (next != kTagSheetTrailer && next != kTagSheetGroup) {
        s->pastOpen = s->full;
        return false;
    }
    if (s->full) {  // counting the sheets past the index
        ++s->past;
        s->pastOpen = false;
        return false;
    }
    in->doc.sheetIndex.items[s->closed].kind = s->hasData ? kSheetHasCells : kSheetEmpty;
    ++s->closed;
    // The index has room for kMostSheetsRead sheets; later ones are not indexed.
    const bool atTheMost = s->closed + 1 > kMostSheetsRead;
    if (atTheMost || (s->closed == in->doc.sheetIndex.capacity && !GrowArray(in->doc.sheetIndex, kIndexGrowth))) {
        s->full = true;
        return !(atTheMost && s->countPast);
    }
    in->doc.sheetIndex.items[s->closed].offset = Tell(d.c);
    s->hasData = false;
    return false;
}

// The drawing layer and the charts' ranges are noted where they lie (the
// first of each), for the objects' calls at the first sheet.
bool IndexOther(DocumentWalk& d, const RecordHeader& h) {
    DrawingRecords& r = d.in->doc.drawing;
    const bool pastTheIndex = static_cast<IndexState*>(d.state)->full;  // only counting sheets there
    if (!pastTheIndex && h.tag == kTagDrawingLayer && r.hasLayer == 0) {
        r = {h.contentStart, h.length, r.chartsStart, r.chartsLength, 1, r.hasCharts, 0, 0};
    } else if (!pastTheIndex && h.tag == kTagChartRanges && r.hasCharts == 0) {
        r.chartsStart = h.contentStart;
        r.chartsLength = h.length;
        r.hasCharts = 1;
    }
    SkipContent(d.c, h);
    return false;
}

constexpr DocumentVisitor kIndexSheets = {&IndexTable, &IndexSheetEnd, nullptr, &IndexOther};

// Where the index's walk found the records not ending with the document
// body, and in which sheet; told with option 121.
struct SheetIndexStray {
    uint32_t at, cause, sheet;
    bool found;
};

// One pass over the record headers of the document stream. Returns false
// when the index block cannot be had. With countPast, *past is the number of
// sheets that lie past the most sheets read.
bool BuildSheetIndex(Session* in, Cursor& c, bool countPast, uint32_t* past, SheetIndexStray* stray) {
    HostArray<SheetEntry>& index = in->doc.sheetIndex;
    if (!GrowArray(index, kIndexGrowth)) return false;
    std::memset(index.items, 0, index.capacity * sizeof(SheetEntry));

    IndexState state{0, false, false, countPast, 0, false, false};
    in->doc.sheetIndex.items[0].offset = Tell(c);
    DocumentWalk d{in, c, &state};
    WalkDocument(d, kIndexSheets);
    c = d.c;
    *past = state.past + (state.pastOpen ? 1 : 0);  // the last sheet, which no sheet group follows
    // Where the stream ends inside a sheet with cells, reading them tells where they stop.
    const bool cellsTellIt = d.strayCause == kStoppedByStreamEnd && !state.sheetEnded && state.hasData;
    if (d.strayAt != DocumentWalk::kNoStray && !cellsTellIt)
        *stray = {uint32_t(d.strayAt), d.strayCause, state.closed, true};
    if (state.full) {
        in->doc.sheetCount = uint16_t(state.closed);
        return in->doc.sheetIndex.items != nullptr;
    }
    in->doc.sheetIndex.items[state.closed].kind = state.hasData ? kSheetHasCells : kSheetEmpty;
    in->doc.sheetCount = uint16_t(state.closed + 1);
    return true;
}

int32_t Fail(Session* in, int32_t code) {
    CloseDocument(in);
    return code;
}

}  // namespace

int32_t OpenDocument(StreamHandle file, FileInfo* info, Session* in) {
    in->save = SaveData{};
    in->doc = DocumentState{};
    in->save.sheetNumber = kSheetNumberBeforeFirst;

    if (file->query(file, kHandleQueryIsStorage, 0) != 0) return kFilterBadFile;

    ChildOpen doc = OpenChildReader(file, kStreamDocument, &in->doc.docReader);
    if (doc == ChildOpen::kNoStream) return kFilterBadFile;

    if (OpenChildReader(file, kStreamStyles, &in->doc.styleReader) != ChildOpen::kOpened) {
        return Fail(in, kFilterBadFile);
    }
    Cursor styles = StreamCursor(in->doc.styleReader);
    if (!LocateStyleList(styles, in)) CloseChildReader(&in->doc.styleReader);

    if (OpenChildReader(file, kStreamProperties, &in->doc.infoReader) != ChildOpen::kOpened) {
        return Fail(in, kFilterBadFile);
    }
    Cursor properties = StreamCursor(in->doc.infoReader);
    InfoHead head = CheckDocumentInfo(properties);
    CloseChildReader(&in->doc.infoReader);
    if (head == InfoHead::kCut) return Fail(in, kFilterBadFile);
    if (head == InfoHead::kProtected) return Fail(in, kFilterProtected);

    if (in->doc.docReader == nullptr) return Fail(in, kFilterBadFile);

    info->fileType = kFilterFileType;
    info->characterSet = SDC_CHARACTER_SET;
    std::memcpy(info->displayName, SDC_FILTER_DISPLAY_NAME, sizeof SDC_FILTER_DISPLAY_NAME);

    Cursor records = StreamCursor(in->doc.docReader);
    uint32_t start = Tell(records);
    uint32_t past = 0;
    SheetIndexStray stray{};
    in->doc.unread = OptionOn(kOptionUnread);
    bool indexed = BuildSheetIndex(in, records, in->doc.unread != 0, &past, &stray);
    SeekTo(records, start);
    if (!indexed) return Fail(in, kFilterBadFile);

    bool anyCells = false;
    for (uint32_t i = 0; i < in->doc.sheetCount; ++i) anyCells |= in->doc.sheetIndex.items[i].kind == kSheetHasCells;
    if (!anyCells) return Fail(in, kFilterNoCells);

    if (OptionOn(kOptionSalvage)) {
        in->doc.salvage = 1;
        in->doc.docStreamEnd = StreamLength(StreamCursor(in->doc.docReader));
    }
    PrepareCellFormats(file, in);
    in->doc.workbookCalls = in->extensions.registered != 0 && OptionOn(kOptionWorkbookCalls);
    in->doc.textCalls = in->extensions.entries[kOutText - kExtensionRoutineFirst] != nullptr && OptionOn(kOptionTextCalls);
    if (in->doc.workbookCalls) CollectSheetNames(in);
    in->doc.textRuns = out::Registered(in, kOutTextRun) && OptionOn(kOptionTextRuns);
    in->doc.drawing.enabled = in->doc.workbookCalls && OptionOn(kOptionEmbeddedObjects);
    PrepareCellStyles(file, in);
    if (past != 0) out::SheetsPastIndex(in, past);
    if (stray.found) out::ReadStopped(in, stray.sheet, 0, kStoppedInDocumentRecords, stray.at, stray.cause);
    return kFilterOk;
}

void CloseDocument(Session* in) {
    CloseChildReader(&in->doc.docReader);
    CloseChildReader(&in->doc.styleReader);
    ReleaseStyleIndex(in);
    GiveBackArray(in->doc.sheetIndex);
    in->doc.sheetCount = 0;
    ReleaseCellFormats(in);
    ReleaseSheetNames(in);
    ReleaseCellStyles(in);
}

}  // namespace sdc::calc
