/*
 * Finds each sheet's name in the document stream and keeps all of them in one host block: a table
 * of entries first, then the name bytes back to back. Collecting fills the block through a
 * document walk per sheet. Emitting and lookup then read only the block, so they give nothing
 * before collecting or after release.
 */
#include "calc/sheet_names.h"

#include <cstring>

#include "calc/document_walk.h"
#include "calc/extension_calls.h"
#include "calc/records.h"
#include "calc/sheet_index.h"
#include "storage/host_blocks.h"

namespace sdc::calc {

namespace {

// Cells hold no name, so the table data is skipped whole and the walk goes on.
bool PassTable(DocumentWalk& d, const RecordHeader& h) {
    SkipContent(d.c, h);
    return false;
}
bool EnterBody(DocumentWalk&, const RecordHeader&) { return false; }
// True ends the walk here, with the cursor at the record's content, where the name begins.
bool FoundSheetInfo(DocumentWalk& d, const RecordHeader&) {
    *static_cast<bool*>(d.state) = true;
    return true;
}

// The first sheet starts at the body, which is entered as a sheet group is.
constexpr DocumentVisitor kSeekSheetInfo = {&PassTable, &FoundSheetInfo, &EnterBody};

}  // namespace

bool SeekSheetInfo(Session* in, Cursor& c, uint16_t sheet) {
    c = StreamCursor(in->doc.docReader);
    SeekTo(c, in->doc.sheetIndex.items[sheet].offset);
    if (Tell(c) >= in->save.dataEnd) return false;
    bool found = false;
    DocumentWalk d{in, c, &found};
    WalkDocument(d, kSeekSheetInfo);
    // The walk moved its own copy of the cursor, so the caller needs it back to read the name.
    c = d.c;
    return found;
}

void CollectSheetNames(Session* in) {
    if (in->doc.docReader == nullptr || in->doc.sheetCount == 0) return;
    Cursor c = StreamCursor(in->doc.docReader);
    const uint32_t back = Tell(c);
    // Two passes: the lengths (0 where cut), then the names into a block of the sum.
    uint64_t size = uint64_t(in->doc.sheetCount) * sizeof(SheetNameEntry);
    for (uint16_t k = 0; k < in->doc.sheetCount; ++k)
        if (SeekSheetInfo(in, c, k)) size += Read16(c);
    uint8_t* block = size <= 0xFFFFFFFFu ? static_cast<uint8_t*>(TakeBlock(uint32_t(size), &in->doc.sheetNames.handle))
                                         : nullptr;
    if (block != nullptr) {
        auto* entries = reinterpret_cast<SheetNameEntry*>(block);
        uint32_t used = uint32_t(in->doc.sheetCount) * sizeof(SheetNameEntry);
        // With names of 5 bytes, none and 3 bytes after a table of T bytes, the entries become {T,
        // 5}, {0, 0} and {T + 5, 3}.
        for (uint16_t k = 0; k < in->doc.sheetCount; ++k) {
            entries[k] = {0, 0};
            if (!SeekSheetInfo(in, c, k)) continue;
            uint32_t n = Read16(c);
            if (n > size - used) n = uint32_t(size - used);  // a stream that changed under us
            n = ReadUpTo(c, block + used, n);
            entries[k] = {used, n};
            used += n;
        }
        in->doc.sheetNames.bytes = block;
        in->doc.sheetNames.count = in->doc.sheetCount;
    }
    // A fresh cursor, since a cut name or record may have left a fault in c.
    c = StreamCursor(in->doc.docReader);
    SeekTo(c, back);
}

void EmitSheetNames(Session* in) {
    if (!out::Registered(in, kOutSheetName)) return;
    for (uint16_t k = 0; k < in->doc.sheetNames.count; ++k) {
        uint32_t length = 0;
        const uint8_t* name = SheetNameOf(in, k, &length);
        if (name == nullptr) continue;
        HostBlockHandle block = nullptr;
        // Stored names have no terminator, so each is copied with room for a NUL.
        char* text = static_cast<char*>(TakeBlock(length + 1, &block));
        if (text == nullptr) return;
        std::memcpy(text, name, length);
        text[length] = 0;
        const uint32_t index = k;
        out::Extension(in, kOutSheetName, &index, 1, text);
        GiveBackBlock(&block);
    }
}

void ReleaseSheetNames(Session* in) {
    GiveBackBlock(&in->doc.sheetNames.handle);
    in->doc.sheetNames.bytes = nullptr;
    in->doc.sheetNames.count = 0;
}

uint16_t SheetAt(const Session* in, uint32_t position) {
    // The last sheet that begins at or before it.
    const uint32_t begun = SheetsBegunBy(in->doc, position);
    // With sheets at 100 and 500, position 499 gives sheet 0 and 500 gives sheet 1; a position
    // before 100 also gives 0.
    return uint16_t(begun == 0 ? 0 : begun - 1);
}

const uint8_t* SheetNameOf(const void* instance, uint16_t sheet, uint32_t* length) {
    const SheetNames& names = static_cast<const Session*>(instance)->doc.sheetNames;
    if (names.bytes == nullptr || sheet >= names.count) return nullptr;
    SheetNameEntry e;
    std::memcpy(&e, names.bytes + sheet * sizeof(SheetNameEntry), sizeof e);
    if (e.length == 0) return nullptr;
    *length = e.length;
    // Offsets count from the start of the block, table included; the pointer is good until
    // ReleaseSheetNames.
    return names.bytes + e.offset;
}

}  // namespace sdc::calc
