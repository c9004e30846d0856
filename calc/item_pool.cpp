#include "calc/item_pool.h"

#include "calc/bounded_reads.h"
#include "calc/host_blocks.h"
#include "calc/records.h"

namespace sdc::calc {
namespace {

constexpr uint16_t kMagicOld = 0x1111;
constexpr uint16_t kMagicNew = 0xBBBB;
constexpr uint16_t kArraysTag = 0x30;
constexpr uint16_t kItemsTag = 0x40;
constexpr uint32_t kItemMark = 0x58;  // low byte of every item offset
constexpr uint32_t kPoolHeadSize = 14;
constexpr char kPoolName[] = "ScDocumentPool";

bool KnownVersion(uint32_t v) { return v == 0 || v == 4 || v == 9; }

// The head shared by the pool's records: u8 0, u24 size, u8 type, u8
// version, u16 tag, u16 count, u32 position of the count values that end it.
struct PoolRecord {
    uint32_t start;
    uint32_t end;
    uint16_t tag;
    uint16_t count;
    uint32_t tableStart;
};

// Reads the head at the view's position; the record must end inside the view
// and its table must end exactly where the record does.
bool ReadPoolRecord(Bounded& b, PoolRecord* rec) {
    rec->start = BoundedPos(b);
    uint32_t zero = ReadU8In(b);
    uint32_t size = ReadU24In(b);
    SkipIn(b, 2);
    rec->tag = uint16_t(ReadU16In(b));
    rec->count = uint16_t(ReadU16In(b));
    rec->tableStart = ReadU32In(b);
    if (!b.ok || zero != 0) return false;
    uint64_t end = uint64_t(rec->start) + 4 + size;
    if (end > b.end) return false;
    rec->end = uint32_t(end);
    return uint64_t(rec->tableStart) >= uint64_t(rec->start) + kPoolHeadSize && rec->tableStart <= rec->end &&
           uint64_t(rec->tableStart) + 4u * rec->count == rec->end;
}

bool NameIsDocumentPool(Bounded& b) {
    uint32_t n = ReadU16In(b);
    if (n != sizeof kPoolName - 1) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (ReadU8In(b) != uint8_t(kPoolName[i])) return false;
    }
    return b.ok;
}

bool ItemsReadAsSets(BufferedReader* r, const ItemArray& a) {
    if (a.count == 0) return false;
    HostBlockHandle handle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(r, a, &handle);
    bool sets = offsets != nullptr;
    for (uint32_t k = 0; sets && k < a.count; ++k) {
        uint16_t index, formatIndex;
        uint32_t start, end;
        sets = ItemAt(r, a, offsets, k, &index, &start, &end) &&
               ReadAttributeSet(r, start, end, 0, &formatIndex) != SetContent::kDamaged;
    }
    GiveBackBlock(&handle);
    return sets;
}

// The entries of the arrays record: u16 slot, u16 which, u32, then the
// array's own record. Picks the number-format array by its slot and the
// attribute sets by their which id (version 9) or as the one array whose
// items all read as sets.
bool ReadArrays(BufferedReader* r, const PoolRecord& arrays, PoolLayout* pool) {
    Bounded b = BoundedView(r, arrays.start + kPoolHeadSize, arrays.tableStart);
    uint32_t formats = 0, sets = 0;
    for (uint32_t i = 0; i < arrays.count; ++i) {
        ItemArray a{};
        a.slot = uint16_t(ReadU16In(b));
        a.which = uint16_t(ReadU16In(b));
        SkipIn(b, 4);
        PoolRecord items;
        if (!b.ok || !ReadPoolRecord(b, &items) || items.tag != kItemsTag) return false;
        a.count = items.count;
        a.recordStart = items.start;
        a.tableStart = items.tableStart;
        if (a.slot == kNumberFormatSlot) {
            pool->numberFormats = a;
            ++formats;
        } else if (pool->version == 9 ? a.which == kAttributeSetWhich : ItemsReadAsSets(r, a)) {
            pool->attributeSets = a;
            ++sets;
        }
        if (!SeekIn(b, items.end)) return false;
    }
    return formats == 1 && sets == 1;
}

// The pool record's content: magic, a fixed marker, the pool's size, its
// name part (version and name), then its records.
bool ReadPool(BufferedReader* r, uint32_t start, uint32_t end, PoolLayout* pool) {
    Bounded b = BoundedView(r, start, end);
    uint32_t magic = ReadU16In(b);
    uint32_t marker1 = ReadU32In(b), marker2 = ReadU32In(b);
    uint32_t sizeType = ReadU8In(b);
    uint32_t size = ReadU24In(b);
    if (!b.ok || (magic != kMagicOld && magic != kMagicNew) || marker1 != 0xFFFF0002u || marker2 != 0 ||
        sizeType != 0x01 || uint64_t(start) + 14 + size > end) {
        return false;
    }
    b.end = start + 14 + size;
    uint32_t nameType = ReadU8In(b);
    uint32_t nameSize = ReadU24In(b);
    uint64_t nameEnd = uint64_t(start) + 18 + nameSize;
    if (!b.ok || nameType != 0x10 || nameEnd > b.end) return false;
    pool->version = uint16_t(ReadU16In(b));
    if (!b.ok || !KnownVersion(pool->version) || !NameIsDocumentPool(b) || BoundedPos(b) > nameEnd) return false;
    SeekIn(b, uint32_t(nameEnd));
    while (b.ok && BoundedLeft(b) > 0) {
        PoolRecord rec;
        if (!ReadPoolRecord(b, &rec)) return false;
        if (rec.tag == kArraysTag) return ReadArrays(r, rec, pool);
        SeekIn(b, rec.end);
    }
    return false;
}

}  // namespace

bool ReadItemPool(BufferedReader* r, PoolLayout* pool) {
    *pool = PoolLayout{};
    ReaderSeekTo(r, 0);
    RecordHeader body = ReadRecordHeader(r);
    if (body.tag != kTagStyleBody || r->stop == kStopDataEnd) return false;
    Bounded b{r, body.contentStart, LimitOf(body), true};
    while (b.ok && BoundedLeft(b) >= 6) {
        uint32_t tag = ReadU16In(b);
        uint32_t length = ReadU32In(b);
        uint32_t content = BoundedPos(b);
        if (!b.ok || length > BoundedLeft(b)) return false;
        if (tag == kTagItemPool) return ReadPool(r, content, content + length, pool);
        SkipIn(b, length);
    }
    return false;
}

uint32_t* ReadItemOffsets(BufferedReader* r, const ItemArray& a, HostBlockHandle* handle) {
    auto* offsets = static_cast<uint32_t*>(TakeBlock(4u * a.count, handle));
    if (offsets == nullptr) return nullptr;
    Bounded table = BoundedView(r, a.tableStart, a.tableStart + 4u * a.count);
    for (uint32_t k = 0; k < a.count; ++k) offsets[k] = ReadU32In(table);
    if (table.ok) return offsets;
    GiveBackBlock(handle);
    return nullptr;
}

bool ItemAt(BufferedReader* r, const ItemArray& a, const uint32_t* offsets, uint32_t k, uint16_t* index,
            uint32_t* contentStart, uint32_t* contentEnd) {
    uint32_t at = offsets[k];
    bool last = k + 1 == a.count;
    if ((at & 0xFF) != kItemMark || (!last && (offsets[k + 1] & 0xFF) != kItemMark)) return false;
    uint64_t start = uint64_t(a.recordStart) + (at >> 8);
    uint64_t end = last ? a.tableStart : uint64_t(a.recordStart) + (offsets[k + 1] >> 8);
    // An item lies after the record's head, ends where the next begins, and
    // holds at least its index and reference count.
    if (start < a.recordStart + kPoolHeadSize || end > a.tableStart || start + 4 > end) return false;
    Bounded item = BoundedView(r, uint32_t(start), uint32_t(end));
    *index = uint16_t(ReadU16In(item));
    SkipIn(item, 2);
    *contentStart = uint32_t(start) + 4;
    *contentEnd = uint32_t(end);
    return item.ok;
}

SetContent ReadAttributeSet(BufferedReader* r, uint32_t start, uint32_t end, uint16_t formatWhich,
                            uint16_t* formatIndex) {
    // u8 flag (1: a cell style name follows), the name, u16, u16 m, then m
    // entries of u16 which, u16 slot, u16 index, filling the item.
    Bounded b = BoundedView(r, start, end);
    uint32_t flag = ReadU8In(b);
    if (flag > 1) return SetContent::kDamaged;
    if (flag == 1) SkipStringIn(b);
    SkipIn(b, 2);
    uint32_t m = ReadU16In(b);
    if (!b.ok || BoundedLeft(b) != 6 * m) return SetContent::kDamaged;
    // Sets are many and long: their entries are scanned in the window when
    // they lie there whole.
    uint8_t entry[6];
    const uint8_t* entries = TakeInWindow(r, 6 * m);
    for (uint32_t i = 0; i < m; ++i) {
        const uint8_t* e = entries != nullptr ? entries + 6 * i : entry;
        if (entries == nullptr && (!BoundedTake(b, 6) || ReadBytes(r, entry, 6) != 6)) return SetContent::kDamaged;
        uint32_t which = e[0] | uint32_t(e[1]) << 8;
        if (which == formatWhich && formatWhich != 0) {
            *formatIndex = uint16_t(e[4] | e[5] << 8);
            return SetContent::kNumberFormat;
        }
    }
    return SetContent::kNoNumberFormat;
}

}  // namespace sdc::calc
