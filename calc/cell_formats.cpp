#include "calc/cell_formats.h"

#include <algorithm>
#include <cstring>

#include "calc/format_table.h"
#include "calc/host_blocks.h"
#include "calc/host_options.h"
#include "calc/item_pool.h"
#include "calc/records.h"
#include "storage/child_stream.h"

namespace sdc::calc {
namespace {

bool ByKey(const FormatKey& a, const FormatKey& b) { return a.key < b.key; }
bool ByIndex(const FormatKey& a, const FormatKey& b) { return a.index < b.index; }

// The key of every number-format item that reads as one (a 4-byte key).
uint32_t ReadFormatKeys(Cursor& styles, const ItemArray& a, FormatKey* keys) {
    HostBlockHandle handle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(styles, a, &handle);
    if (offsets == nullptr) return 0;
    uint32_t n = 0;
    for (uint32_t k = 0; k < a.count; ++k) {
        uint16_t index;
        uint32_t start, end;
        if (!ItemAt(styles, a, offsets, k, &index, &start, &end) || end - start != 4) continue;
        Cursor item = SubCursor(styles, start, end);
        uint32_t key = Read32(item);
        bool read = Ok(item);
        CloseSubCursor(item);
        if (!read) continue;
        keys[n++] = FormatKey{key, index, 0, 0};
    }
    GiveBackBlock(&handle);
    return n;
}

uint8_t FormatOfItem(const FormatKey* keys, uint32_t count, uint16_t index) {
    const FormatKey* at = std::lower_bound(keys, keys + count, FormatKey{0, index, 0, 0}, ByIndex);
    return at != keys + count && at->index == index ? at->format : 0;
}

// One format per attribute reference, from 0 to the highest index a set
// carries. A set that does not read, or whose number-format item is missing,
// is general, like an index no set carries.
bool ResolveSets(FilterInstance* in, Cursor& styles, const PoolLayout& pool, const FormatKey* keys,
                 uint32_t keyCount) {
    const ItemArray& sets = pool.attributeSets;
    HostBlockHandle offsetsHandle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(styles, sets, &offsetsHandle);
    if (offsets == nullptr) return false;
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t k = 0; k < sets.count; ++k) {
        uint16_t index;
        uint32_t start, end;
        if (!ItemAt(styles, sets, offsets, k, &index, &start, &end)) continue;
        highest = any ? std::max<uint32_t>(highest, index) : index;
        any = true;
    }
    CellFormatTables& t = in->doc.cellFormats;
    if (any) t.setFormats = static_cast<uint8_t*>(TakeBlock(highest + 1, &t.setFormatsHandle));
    bool anyDated = false;
    if (t.setFormats != nullptr) {
        t.setCount = highest + 1;
        std::memset(t.setFormats, 0, t.setCount);
        for (uint32_t k = 0; k < sets.count; ++k) {
            uint16_t index, formatIndex;
            uint32_t start, end;
            if (!ItemAt(styles, sets, offsets, k, &index, &start, &end)) continue;
            uint8_t format = 0;
            if (ReadAttributeSet(styles, start, end, pool.numberFormats.which, &formatIndex) ==
                SetContent::kNumberFormat) {
                format = FormatOfItem(keys, keyCount, formatIndex);
            }
            t.setFormats[index] = format;
            anyDated |= format != 0;
        }
    }
    GiveBackBlock(&offsetsHandle);
    return anyDated;
}

bool Resolve(FilterInstance* in, Cursor& styles, uint32_t* poolEnd) {
    PoolLayout pool;
    const bool read = ReadItemPool(styles, &pool);
    *poolEnd = pool.end;
    if (!read || pool.numberFormats.count == 0 || pool.attributeSets.count == 0) return false;
    HostBlockHandle keysHandle = nullptr;
    auto* keys = static_cast<FormatKey*>(TakeBlock(pool.numberFormats.count * uint32_t(sizeof(FormatKey)), &keysHandle));
    if (keys == nullptr) return false;
    uint32_t keyCount = ReadFormatKeys(styles, pool.numberFormats, keys);
    std::sort(keys, keys + keyCount, ByKey);
    Cursor doc = StreamCursor(in->doc.docReader);
    ApplyFormatTable(doc, keys, keyCount, in->doc.salvage != 0);
    std::sort(keys, keys + keyCount, ByIndex);
    bool dated = ResolveSets(in, styles, pool, keys, keyCount);
    GiveBackBlock(&keysHandle);
    return dated;
}

// With salvage: the formats may have gone with the style stream's end when
// its body is empty (what stands in for a lost stream) or runs on past the
// end, unless the item pool lies whole before the end.
bool FormatsMayBeLost(Cursor& styles, uint32_t poolEnd) {
    SeekTo(styles, 0);
    const RecordHeader body = ReadRecordHeader(styles);
    const uint32_t length = StreamLength(styles);
    const bool damaged = body.end || body.tag != kTagStyleBody || body.length == 0 || body.ContentEnd() > length;
    return damaged && (poolEnd == 0 || poolEnd > length);
}

}  // namespace

bool CellFormatsAsked() { return OptionOn(kOptionCellFormats); }

void PrepareCellFormats(StreamHandle file, FilterInstance* in) {
    if (!CellFormatsAsked()) return;
    BufferedReader* styles = nullptr;
    if (OpenChildReader(file, kStreamStyles, &styles) != ChildOpen::kOpened) return;
    Cursor c = StreamCursor(styles);
    uint32_t poolEnd = 0;
    if (Resolve(in, c, &poolEnd)) {
        in->doc.cellFormats.enabled = 1;
    } else {
        ReleaseCellFormats(in);
    }
    if (in->doc.salvage) {
        ClearFault(c);
        in->doc.cellFormats.mayBeLost = FormatsMayBeLost(c, poolEnd);
    }
    CloseChildReader(&styles);
}

void ReleaseCellFormats(FilterInstance* in) {
    CellFormatTables& t = in->doc.cellFormats;
    GiveBackBlock(&t.setFormatsHandle);
    GiveBackArray(t.runs);
    t = CellFormatTables{};
}

}  // namespace sdc::calc
