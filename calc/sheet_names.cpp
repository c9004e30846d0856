#include "calc/sheet_names.h"

#include <cstring>

#include "calc/host_blocks.h"
#include "calc/records.h"

namespace sdc::calc {
namespace {

// The length of the name at the reader, the content of a SheetInfo record.
uint32_t NameLength(BufferedReader* r) {
    int32_t length = ReadU16(r);
    return length < 0 ? 0 : uint32_t(length);
}

}  // namespace

bool SeekSheetInfo(FilterInstance* in, uint16_t sheet) {
    BufferedReader* r = in->docReader;
    ReaderSeekTo(r, in->sheetIndex[sheet].offset);
    while (ReaderTell(r) < in->dataEnd) {
        RecordHeader h = ReadRecordHeader(r);
        if (h.tag == kTagEndOfData) return false;
        if (h.tag == kTagSheetGroup || h.tag == kTagDocumentBody) continue;  // the first sheet starts at the body
        if (h.tag == kTagSheetInfo) return true;
        SkipContent(r, h);
    }
    return false;
}

void CollectSheetNames(FilterInstance* in) {
    BufferedReader* r = in->docReader;
    if (r == nullptr || in->sheetCount == 0) return;
    const uint32_t back = ReaderTell(r);
    // Two passes: the lengths, then the names into a block of the sum.
    uint64_t size = uint64_t(in->sheetCount) * sizeof(SheetNameEntry);
    for (uint16_t k = 0; k < in->sheetCount; ++k)
        if (SeekSheetInfo(in, k)) size += NameLength(r);
    uint8_t* block = size <= 0xFFFFFFFFu ? static_cast<uint8_t*>(TakeBlock(uint32_t(size), &in->sheetNames.handle))
                                         : nullptr;
    if (block != nullptr) {
        auto* entries = reinterpret_cast<SheetNameEntry*>(block);
        uint32_t used = uint32_t(in->sheetCount) * sizeof(SheetNameEntry);
        for (uint16_t k = 0; k < in->sheetCount; ++k) {
            entries[k] = {0, 0};
            if (!SeekSheetInfo(in, k)) continue;
            uint32_t n = NameLength(r);
            if (n > size - used) n = uint32_t(size - used);  // a stream that changed under us
            n = ReadBytes(r, block + used, n);
            entries[k] = {used, n};
            used += n;
        }
        in->sheetNames.bytes = block;
        in->sheetNames.count = in->sheetCount;
    }
    ReaderSeekTo(r, back);
}

void ReleaseSheetNames(FilterInstance* in) {
    GiveBackBlock(&in->sheetNames.handle);
    in->sheetNames.bytes = nullptr;
    in->sheetNames.count = 0;
}

const uint8_t* SheetNameOf(const void* instance, uint16_t sheet, uint32_t* length) {
    const SheetNames& names = static_cast<const FilterInstance*>(instance)->sheetNames;
    if (names.bytes == nullptr || sheet >= names.count) return nullptr;
    SheetNameEntry e;
    std::memcpy(&e, names.bytes + sheet * sizeof(SheetNameEntry), sizeof e);
    if (e.length == 0) return nullptr;
    *length = e.length;
    return names.bytes + e.offset;
}

}  // namespace sdc::calc
