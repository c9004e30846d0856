// Opening a document: the three streams every document has, the style list,
// the protection check, and the index of its sheets. Closing releases them.
#include <cstring>

#include "calc/cell_formats.h"
#include "calc/document_summary.h"
#include "calc/host_options.h"
#include "calc/item_lists.h"
#include "calc/records.h"
#include "calc/sheet_names.h"
#include "calc/style_index.h"
#include "interface/entry_points.h"
#include "interface/export.h"
#include "interface/filter_instance.h"
#include "storage/child_stream.h"

namespace sdc::calc {
namespace {

constexpr uint32_t kIndexStep = 200;   // entries per growth of the sheet index
constexpr uint16_t kMostSheets = 0xFFFE;  // 0xFFFF is the sheet number before the first

// Locks the index block; a block that cannot be locked is given up at once,
// so that close never unlocks what is not locked.
bool LockSheetIndex(FilterInstance* in) {
    in->sheetIndex = static_cast<SheetEntry*>(SYSNativeLock(in->sheetIndexHandle));
    if (in->sheetIndex != nullptr) return true;
    SYSNativeFree(in->sheetIndexHandle);
    in->sheetIndexHandle = nullptr;
    return false;
}

// Grows the index by one step. When the host has no larger block the old one
// stays, and the index keeps the sheets found so far.
bool GrowSheetIndex(FilterInstance* in) {
    uint32_t capacity = in->sheetIndexCapacity + kIndexStep;
    SYSNativeUnlock(in->sheetIndexHandle);
    HostBlockHandle grown = SYSNativeReAlloc(in->sheetIndexHandle, capacity * sizeof(SheetEntry));
    if (grown != nullptr) {
        in->sheetIndexHandle = grown;
        in->sheetIndexCapacity = capacity;
    }
    return LockSheetIndex(in) && grown != nullptr;
}

// One pass over the record headers of the document stream. Returns false
// when the index block cannot be had.
bool BuildSheetIndex(FilterInstance* in, uint32_t start) {
    in->sheetIndexHandle = SYSNativeAlloc(kIndexStep * sizeof(SheetEntry));
    if (in->sheetIndexHandle == nullptr) return false;
    if (!LockSheetIndex(in)) return false;
    in->sheetIndexCapacity = kIndexStep;
    std::memset(in->sheetIndex, 0, kIndexStep * sizeof(SheetEntry));

    BufferedReader* r = in->docReader;
    uint32_t closed = 0;
    bool hasData = false;
    in->sheetIndex[0].offset = start;
    for (;;) {
        RecordHeader h = ReadRecordHeader(r);
        if (h.tag == kTagEndOfData) break;
        switch (h.tag) {
        case kTagDocumentBody:
            in->dataEnd = LimitOf(h);
            break;
        case kTagSheetGroup:
            break;
        case kTagTableData:
            if (h.length != 0) hasData = true;
            SkipContent(r, h);
            break;
        case kTagSheetInfo: {
            SkipContent(r, h);
            int32_t next = uint16_t(PeekU16(r));
            if (next == kTagSheetTrailer || next == kTagSheetGroup) {
                in->sheetIndex[closed].kind = hasData ? kSheetHasCells : kSheetEmpty;
                ++closed;
                // The index has room for 65534 sheets; later ones are not indexed.
                if (closed + 1 > kMostSheets || (closed == in->sheetIndexCapacity && !GrowSheetIndex(in))) {
                    in->sheetCount = uint16_t(closed);
                    return in->sheetIndex != nullptr;
                }
                in->sheetIndex[closed].offset = ReaderTell(r);
                hasData = false;
            }
            break;
        }
        default:
            SkipContent(r, h);
            break;
        }
        if (ReaderTell(r) >= in->dataEnd) break;
    }
    in->sheetIndex[closed].kind = hasData ? kSheetHasCells : kSheetEmpty;
    in->sheetCount = uint16_t(closed + 1);
    return true;
}

int32_t Fail(StreamHandle file, FilterInstance* in, int32_t code) {
    VwStreamClose(file, in);
    return code;
}

}  // namespace
}  // namespace sdc::calc

using namespace sdc;
using namespace sdc::calc;

SDC_EXPORT int32_t VwStreamOpen(StreamHandle file, intptr_t, intptr_t, FileInfo* info, FilterInstance* in) {
    std::memset(static_cast<void*>(in), 0, kDocumentFieldsSize);
    in->sheetNumber = 0xFFFF;

    if (file->query(file, kHandleQueryIsStorage, 0) != 0) return kFilterBadFile;

    ChildOpen doc = OpenChildReader(file, "StarCalcDocument", &in->docReader);
    if (doc == ChildOpen::kNoStream) return kFilterBadFile;

    if (OpenChildReader(file, "SfxStyleSheets", &in->styleReader) != ChildOpen::kOpened) {
        return Fail(file, in, kFilterBadFile);
    }
    if (!LocateStyleList(in->styleReader, in)) CloseChildReader(&in->styleReader);

    if (OpenChildReader(file, "SfxDocumentInfo", &in->infoReader) != ChildOpen::kOpened) {
        return Fail(file, in, kFilterBadFile);
    }
    Cursor properties = StreamCursor(in->infoReader);
    InfoHead head = CheckDocumentInfo(properties);
    CloseChildReader(&in->infoReader);
    if (head == InfoHead::kCut) return Fail(file, in, kFilterBadFile);
    if (head == InfoHead::kProtected) return Fail(file, in, kFilterProtected);

    if (in->docReader == nullptr) return Fail(file, in, kFilterBadFile);

    info->fileType = soc_id_name.fileType;
    info->characterSet = SDC_CHARACTER_SET;
    std::memcpy(info->displayName, soc_id_name.displayName, std::strlen(soc_id_name.displayName) + 1);

    uint32_t start = ReaderTell(in->docReader);
    if (!BuildSheetIndex(in, start)) {
        ReaderSeekTo(in->docReader, start);
        return Fail(file, in, kFilterBadFile);
    }
    ReaderSeekTo(in->docReader, start);

    bool anyCells = false;
    for (uint32_t i = 0; i < in->sheetCount; ++i) anyCells |= in->sheetIndex[i].kind == kSheetHasCells;
    if (!anyCells) return Fail(file, in, kFilterNoCells);

    PrepareCellFormats(file, in);
    in->workbookCalls = in->extensions.registered != 0 && OptionOn(kOptionWorkbookCalls);
    if (in->workbookCalls) CollectSheetNames(in);
    return kFilterOk;
}

SDC_EXPORT void VwStreamClose(StreamHandle, FilterInstance* in) {
    CloseChildReader(&in->docReader);
    CloseChildReader(&in->styleReader);
    ReleaseStyleIndex(in);
    if (in->sheetIndexHandle != nullptr) {
        SYSNativeUnlock(in->sheetIndexHandle);
        SYSNativeFree(in->sheetIndexHandle);
        in->sheetIndexHandle = nullptr;
    }
    in->sheetIndex = nullptr;
    in->sheetCount = 0;
    ReleaseCellFormats(in);
    ReleaseSheetNames(in);
}
