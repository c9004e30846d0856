#include "calc/item_pool.h"

#include "calc/records.h"
#include "storage/host_blocks.h"

namespace sdc::calc {
namespace {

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

// Reads the head at the cursor's position; the record must end inside the
// cursor's range and its table must end exactly where the record does.
bool ReadPoolRecord(Cursor& c, PoolRecord* rec) {
    rec->start = Tell(c);
    uint32_t zero = Read8(c);
    uint32_t size = Read24(c);
    Skip(c, 2);
    rec->tag = uint16_t(Read16(c));
    rec->count = uint16_t(Read16(c));
    rec->tableStart = Read32(c);
    if (!Ok(c) || zero != 0) return false;
    uint64_t end = uint64_t(rec->start) + 4 + size;
    if (end > c.end) return false;
    rec->end = uint32_t(end);
    return uint64_t(rec->tableStart) >= uint64_t(rec->start) + kPoolHeadSize && rec->tableStart <= rec->end &&
           uint64_t(rec->tableStart) + 4u * rec->count == rec->end;
}

bool NameIsDocumentPool(Cursor& c) {
    uint32_t n = Read16(c);
    if (n != sizeof kPoolName - 1) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (Read8(c) != uint8_t(kPoolName[i])) return false;
    }
    return Ok(c);
}

bool ItemsReadAsSets(Cursor& styles, const ItemArray& a) {
    if (a.count == 0) return false;
    HostBlockHandle handle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(styles, a, &handle);
    bool sets = offsets != nullptr;
    for (uint32_t k = 0; sets && k < a.count; ++k) {
        uint16_t index, formatIndex;
        uint32_t start, end;
        sets = ItemAt(styles, a, offsets, k, &index, &start, &end) &&
               ReadAttributeSet(styles, start, end, 0, &formatIndex) != SetContent::kDamaged;
    }
    GiveBackBlock(&handle);
    return sets;
}

// Version 9 names the attribute sets by their which id; before it they are
// told by their layout, which a wiped stretch could imitate, so an array
// the damage reaches is none.
bool IsSetArray(Cursor& entries, const ItemArray& a, const PoolRecord& items, uint16_t version,
                const DamageList* damage) {
    if (version == 9) return a.which == kAttributeSetWhich;
    return !(damage != nullptr && Damaged(*damage, items.start, items.end)) && ItemsReadAsSets(entries, a);
}

// The size bytes at the cursor's position lie in a damaged stretch.
bool HeadDamaged(const DamageList* damage, const Cursor& c, uint32_t size) {
    return damage != nullptr && Damaged(*damage, Tell(c), uint64_t(Tell(c)) + size);
}

// Where the arrays record's table places entry i; 0 when it does not.
uint32_t PlaceOfEntry(const PoolRecord& arrays, const uint32_t* places, uint32_t i) {
    const uint64_t at = uint64_t(arrays.start) + (places[i] >> 8);
    return at >= arrays.start + kPoolHeadSize && at < arrays.tableStart ? uint32_t(at) : 0;
}

// The entries of the arrays record: u16 slot, u16 which, u32, then the
// array's own record. Picks the number-format array by its slot and the
// attribute sets by their which id (version 9) or as the one array whose
// items all read as sets. A pool may lack either: one whose cells use no
// number format has no array of them, its sets still giving the other
// items; one whose cells all have the default attributes (the Calc 3.1 and
// 5.2 files) has no sets. With damage, the entries are placed by the
// record's table (places), so that one whose head is damaged is passed
// over, and then neither array may be missing: it may have been that one.
// Without places, such an entry ends the walk.
bool ReadArrayEntries(Cursor& entries, const PoolRecord& arrays, PoolLayout* pool, const DamageList* damage,
                      const uint32_t* places) {
    uint32_t formats = 0, sets = 0;
    bool passedOver = false;
    for (uint32_t i = 0; i < arrays.count; ++i) {
        if (places != nullptr) {
            const uint32_t at = PlaceOfEntry(arrays, places, i);
            if (at == 0 || !SeekTo(entries, at)) return false;
        }
        if (HeadDamaged(damage, entries, kArrayEntryHeadSize + kPoolHeadSize)) {
            if (places == nullptr) return false;
            passedOver = true;
            continue;
        }
        ItemArray a{};
        a.slot = uint16_t(Read16(entries));
        a.which = uint16_t(Read16(entries));
        Skip(entries, 4);
        PoolRecord items;
        if (!Ok(entries) || !ReadPoolRecord(entries, &items) || items.tag != kItemsTag) return false;
        a.count = items.count;
        a.recordStart = items.start;
        a.tableStart = items.tableStart;
        if (pool->arrayCount < kMostPoolArrays) pool->arrays[pool->arrayCount++] = a;
        if (a.slot == kNumberFormatSlot) {
            pool->numberFormats = a;
            ++formats;
        } else if (IsSetArray(entries, a, items, pool->version, damage)) {
            pool->attributeSets = a;
            ++sets;
        }
        if (!SeekTo(entries, items.end)) return false;
    }
    return formats <= 1 && sets <= 1 && !(passedOver && (formats == 0 || sets == 0));
}

bool ReadArrays(Cursor& pool, const PoolRecord& arrays, PoolLayout* layout, const DamageList* damage) {
    HostBlockHandle placesHandle = nullptr;
    const uint32_t* places = nullptr;
    if (damage != nullptr && !Damaged(*damage, arrays.tableStart, arrays.end)) {
        const ItemArray table{0, 0, arrays.count, arrays.start, arrays.tableStart};
        places = ReadItemOffsets(pool, table, &placesHandle);
    }
    const bool read = WithSubCursor(pool, arrays.start + kPoolHeadSize, arrays.tableStart, [&](Cursor& entries) {
        return ReadArrayEntries(entries, arrays, layout, damage, places);
    });
    GiveBackBlock(&placesHandle);
    return read;
}

// The pool's records after its name part, up to the arrays record.
bool ReadPoolRecords(Cursor& c, uint32_t start, uint32_t end, PoolLayout* pool, const DamageList* damage) {
    if (HeadDamaged(damage, c, 4)) return false;
    uint32_t nameType = Read8(c);
    uint32_t nameSize = Read24(c);
    uint64_t nameEnd = uint64_t(start) + 18 + nameSize;
    if (!Ok(c) || nameType != 0x10 || nameEnd > end || (damage != nullptr && Damaged(*damage, start, nameEnd)))
        return false;
    pool->version = uint16_t(Read16(c));
    if (!Ok(c) || !KnownVersion(pool->version) || !NameIsDocumentPool(c) || Tell(c) > nameEnd) return false;
    SeekTo(c, uint32_t(nameEnd));
    while (Ok(c) && Left(c) > 0) {
        PoolRecord rec;
        if (HeadDamaged(damage, c, kPoolHeadSize) || !ReadPoolRecord(c, &rec)) return false;
        if (rec.tag == kArraysTag) {
            if (!ReadArrays(c, rec, pool, damage)) return false;
            // The defaults, where they follow; a pool reads without them.
            PoolRecord defaults;
            if (SeekTo(c, rec.end) && Left(c) >= kPoolHeadSize && !HeadDamaged(damage, c, kPoolHeadSize) &&
                ReadPoolRecord(c, &defaults) && defaults.tag == kDefaultsTag)
                pool->defaults = ItemArray{0, 0, defaults.count, defaults.start, defaults.tableStart};
            ClearFault(c);
            return true;
        }
        SeekTo(c, rec.end);
    }
    return false;
}

// The pool record's content: magic, a fixed marker, the pool's size, its
// name part (version and name), then its records.
bool ReadPool(const Cursor& body, uint32_t start, uint32_t end, PoolLayout* pool, const DamageList* damage) {
    return WithSubCursor(body, start, end, [&](Cursor& record) {
        const uint32_t magic = Read16(record);
        const uint32_t marker1 = Read32(record), marker2 = Read32(record);
        const uint32_t sizeType = Read8(record);
        const uint32_t size = Read24(record);
        if (!Ok(record) || (damage != nullptr && Damaged(*damage, start, uint64_t(start) + kPoolLeadSize)) ||
            (magic != kPoolMagicOld && magic != kPoolMagicNew) || marker1 != kPoolMarker || marker2 != 0 ||
            sizeType != kPoolSizeType || uint64_t(start) + kPoolLeadSize + size > end)
            return false;
        return WithSubCursor(record, Tell(record), uint64_t(start) + kPoolLeadSize + size, [&](Cursor& content) {
            return ReadPoolRecords(content, start, content.end, pool, damage);
        });
    });
}

// u8 flag (1: a cell style name follows), the name, u16, a u16 count, then
// that many entries of u16 which, u16 slot, u16 index, filling the item.
SetContent ReadSetEntries(Cursor& c, uint16_t formatWhich, uint16_t* formatIndex) {
    uint32_t flag = Read8(c);
    if (flag > 1) return SetContent::kDamaged;
    if (flag == 1) SkipCounted(c);
    Skip(c, 2);
    uint32_t m = Read16(c);
    if (!Ok(c) || Left(c) != 6 * m) return SetContent::kDamaged;
    // Sets are many and long: their entries are scanned in the window when
    // they lie there whole.
    uint8_t entry[6];
    const uint8_t* entries = Take(c, 6 * m);
    for (uint32_t i = 0; i < m; ++i) {
        const uint8_t* e = entries != nullptr ? entries + 6 * i : entry;
        if (entries == nullptr && !ReadInto(c, entry, 6)) return SetContent::kDamaged;
        uint32_t which = e[0] | uint32_t(e[1]) << 8;
        if (which == formatWhich && formatWhich != 0) {
            *formatIndex = uint16_t(e[4] | e[5] << 8);
            return SetContent::kNumberFormat;
        }
    }
    return SetContent::kNoNumberFormat;
}

}  // namespace

bool ReadItemPool(Cursor& styles, PoolLayout* pool, const DamageList* damage) {
    *pool = PoolLayout{};
    SeekTo(styles, 0);
    RecordHeader body = ReadRecordHeader(styles);
    if (body.tag != kTagStyleBody || !Ok(styles)) return false;
    const RecordHeader record = FindRecord(styles, body.contentStart, LimitOf(body), kTagItemPool);
    if (record.end) return false;
    pool->end = record.contentStart + record.length;
    return ReadPool(styles, record.contentStart, pool->end, pool, damage);
}

uint32_t* ReadItemOffsets(Cursor& styles, const ItemArray& a, HostBlockHandle* handle) {
    auto* offsets = static_cast<uint32_t*>(TakeBlock(4u * a.count, handle));
    if (offsets == nullptr) return nullptr;
    const bool read = WithSubCursor(styles, a.tableStart, uint64_t(a.tableStart) + 4u * a.count, [&](Cursor& table) {
        for (uint32_t k = 0; k < a.count; ++k) offsets[k] = Read32(table);
        return Ok(table);
    });
    if (read) return offsets;
    GiveBackBlock(handle);
    return nullptr;
}

bool DefaultAt(Cursor& styles, const ItemArray& d, const uint32_t* offsets, uint32_t k, uint16_t* slot,
               uint32_t* contentStart, uint32_t* contentEnd) {
    const bool last = k + 1 == d.count;
    const uint64_t start = uint64_t(d.recordStart) + (offsets[k] >> 8);
    const uint64_t end = last ? d.tableStart : uint64_t(d.recordStart) + (offsets[k + 1] >> 8);
    if (start < d.recordStart + kPoolHeadSize || end > d.tableStart || start + 6 > end) return false;
    const bool read = WithSubCursor(styles, uint32_t(start), end, [&](Cursor& item) {
        *slot = uint16_t(Read16(item));
        return Ok(item);
    });
    *contentStart = uint32_t(start) + 6;
    *contentEnd = uint32_t(end);
    return read;
}

bool ItemAt(Cursor& styles, const ItemArray& a, const uint32_t* offsets, uint32_t k, uint16_t* index,
            uint32_t* contentStart, uint32_t* contentEnd) {
    uint32_t at = offsets[k];
    bool last = k + 1 == a.count;
    if ((at & 0xFF) != kItemMark || (!last && (offsets[k + 1] & 0xFF) != kItemMark)) return false;
    uint64_t start = uint64_t(a.recordStart) + (at >> 8);
    uint64_t end = last ? a.tableStart : uint64_t(a.recordStart) + (offsets[k + 1] >> 8);
    // An item lies after the record's head, ends where the next begins, and
    // holds at least its index and reference count.
    if (start < a.recordStart + kPoolHeadSize || end > a.tableStart || start + 4 > end) return false;
    const bool read = WithSubCursor(styles, uint32_t(start), end, [&](Cursor& item) {
        *index = uint16_t(Read16(item));
        Skip(item, 2);
        return Ok(item);
    });
    *contentStart = uint32_t(start) + 4;
    *contentEnd = uint32_t(end);
    return read;
}

bool ItemDamaged(const DamageList& damage, const ItemArray& a, const uint32_t* offsets, uint32_t k) {
    const uint64_t place = uint64_t(a.tableStart) + 4u * k;
    const bool last = k + 1 == a.count;
    if (Damaged(damage, place, place + (last ? 4 : 8))) return true;
    const uint64_t start = uint64_t(a.recordStart) + (offsets[k] >> 8);
    const uint64_t end = last ? a.tableStart : uint64_t(a.recordStart) + (offsets[k + 1] >> 8);
    return Damaged(damage, start, end);
}

bool ItemIndexSound(const DamageList& damage, const ItemArray& a, const uint32_t* offsets, uint32_t k) {
    const uint64_t place = uint64_t(a.tableStart) + 4u * k;
    const uint64_t start = uint64_t(a.recordStart) + (offsets[k] >> 8);
    return !Damaged(damage, place, place + 4) && !Damaged(damage, start, start + 4);
}

SetContent ReadAttributeSet(Cursor& styles, uint32_t start, uint32_t end, uint16_t formatWhich,
                            uint16_t* formatIndex) {
    return WithSubCursor(styles, start, end,
                         [&](Cursor& set) { return ReadSetEntries(set, formatWhich, formatIndex); });
}

}  // namespace sdc::calc
