#include "calc/text_runs.h"

#include "calc/extension_calls.h"
#include "calc/file_format.h"
#include "calc/item_lists.h"

namespace sdc::calc {
namespace {

// An entry of the chain: u16 slot, its which id (the entry's number), u32,
// then the array's record: u8 0, u24 size, u8, u8, u16 tag, u16 item count,
// u32 place of the item offset table, the items.
constexpr uint32_t kEntryCountAt = 16;

const TextItemArray* ArrayOf(const TextItemArrays& arrays, uint16_t which) {
    for (uint32_t i = 0; i < arrays.count; ++i)
        if (arrays.arrays[i].which == which) return &arrays.arrays[i];
    return nullptr;
}

// The content of the item whose stored index is index, [*start, *end): the
// items stand in the order of their indexes, so it is found by halving.
bool FindItem(Cursor& pool, const TextItemArray& a, uint32_t index, uint32_t* start, uint32_t* end) {
    auto place = [&](uint32_t k, uint64_t* at) {
        SeekTo(pool, uint64_t(a.tableStart) + 4ull * k);
        const uint32_t offset = Read32(pool);
        *at = uint64_t(a.recordStart) + (offset >> 8);
        return Ok(pool) && (offset & 0xFF) == kItemMark && *at >= uint64_t(a.recordStart) + kPoolHeadSize &&
               *at + 4 <= a.tableStart;
    };
    uint32_t low = 0, high = a.count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        uint64_t at = 0;
        if (!place(mid, &at) || !SeekTo(pool, at)) return false;
        const uint32_t stored = Read16(pool);
        if (!Ok(pool)) return false;
        if (stored < index) {
            low = mid + 1;
        } else if (stored > index) {
            high = mid;
        } else {
            uint64_t next = a.tableStart;
            if (mid + 1 < a.count && !place(mid + 1, &next)) return false;
            if (next < at + 4) return false;
            *start = uint32_t(at + 4);  // after the index and the reference count
            *end = uint32_t(next);
            return true;
        }
    }
    return false;
}

// One attribute, from its item; nothing when the item does not read as its kind.
void EmitRun(Session* in, Cursor& pool, const TextItemArray& a, uint32_t index, uint32_t first, uint32_t end) {
    uint32_t start = 0, stop = 0;
    ClearFault(pool);  // each item's reads are its own
    if (!FindItem(pool, a, index, &start, &stop)) return;
    uint32_t values[5] = {first, end, 0, 0, 0};
    int32_t count = 4;
    char name[256];
    const char* text = nullptr;
    const bool read = WithSubCursor(pool, start, stop, [&](Cursor& item) {
        switch (a.slot) {
        case kTextSlotFont: {
            Skip(item, 3);  // family, pitch, character set
            const uint32_t n = Read16(item);
            if (!Ok(item) || n >= sizeof name || n > Left(item)) break;
            for (uint32_t i = 0; i < n; ++i) name[i] = char(Read8(item));
            name[n] = 0;
            values[2] = kTextRunFont;
            text = name;
            break;
        }
        case kTextSlotHeight: {
            const uint32_t hundredths = Read16(item);  // of a millimetre
            values[2] = kTextRunHeight;
            values[3] = (hundredths * 1440 + 1270) / 2540;
            break;
        }
        case kTextSlotWeight: values[2] = kTextRunWeight, values[3] = Read8(item); break;
        case kTextSlotPosture: values[2] = kTextRunPosture, values[3] = Read8(item); break;
        case kTextSlotUnderline: values[2] = kTextRunUnderline, values[3] = Read8(item); break;
        case kTextSlotStrikeout: values[2] = kTextRunStrikeout, values[3] = Read8(item); break;
        case kTextSlotColour: {
            // u16, then red, green and blue as u16 each (the high byte counts).
            Skip(item, 2);
            const uint32_t red = Read16(item) >> 8, green = Read16(item) >> 8, blue = Read16(item) >> 8;
            values[2] = kTextRunColour;
            values[3] = red << 16 | green << 8 | blue;
            break;
        }
        case kTextSlotEscapement: {
            // u8 proportion, then the escapement as a signed u16.
            values[4] = Read8(item);
            values[3] = uint32_t(int32_t(int16_t(Read16(item))));
            values[2] = kTextRunEscapement;
            count = 5;
            break;
        }
        default: break;
        }
        return Ok(item) && values[2] != 0;
    });
    if (read) out::Extension(in, kOutTextRun, values, count, text);
}

}  // namespace

void ReadTextItemArrays(Cursor& c, uint64_t first, uint64_t end, TextItemArrays* arrays) {
    arrays->count = 0;
    EntryChain chain = ChainFrom(c, first, end);
    while (arrays->count < kMostTextItemArrays && NextEntry(chain)) {
        TextItemArray a{};
        a.which = uint16_t(chain.entry.number);
        a.recordStart = chain.entry.start + kArrayEntryHeadSize;
        SeekTo(c, chain.entry.start);
        a.slot = uint16_t(Read16(c));
        SeekTo(c, uint64_t(chain.entry.start) + kEntryCountAt);
        a.count = uint16_t(Read16(c));
        a.tableStart = Read32(c);
        if (!Ok(c)) return;
        arrays->arrays[arrays->count++] = a;
        SeekTo(c, uint64_t(chain.entry.start) + 4);  // where NextEntry left it: after the number
    }
}

void ReadEmbeddedTextItemArrays(Cursor& c, uint64_t place, TextItemArrays* arrays) {
    arrays->count = 0;
    SeekTo(c, place);
    const uint64_t first = FirstEntryOfList(c);
    if (Ok(c) && first != kPastTheEnd) ReadTextItemArrays(c, first, kPastTheEnd, arrays);
}

void EmitParagraphRuns(Session* in, Cursor& object, uint32_t attributesStart, uint32_t count, uint32_t offset,
                       uint32_t length, Cursor& pool, const TextItemArrays& arrays) {
    for (uint32_t i = 0; i < count; ++i) {
        SeekTo(object, uint64_t(attributesStart) + uint64_t(kParagraphAttributeSize) * i);
        const uint32_t which = Read16(object), index = Read16(object);
        const uint32_t first = Read16(object), end = Read16(object);
        if (!Ok(object)) return;
        const uint32_t last = end < length ? end : length;
        if (first >= last) continue;
        if (const TextItemArray* a = ArrayOf(arrays, uint16_t(which))) EmitRun(in, pool, *a, index, offset + first, offset + last);
    }
}

}  // namespace sdc::calc
