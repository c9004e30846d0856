#include "calc/cell_formats.h"

#include <algorithm>
#include <cstring>

#include "calc/format_table.h"
#include "calc/item_pool.h"
#include "calc/records.h"
#include "storage/child_stream.h"
#include "storage/host_blocks.h"
#include "storage/host_options.h"

namespace sdc::calc {
namespace {

bool ByKey(const FormatKey& a, const FormatKey& b) { return a.key < b.key; }
bool ByIndex(const FormatKey& a, const FormatKey& b) { return a.index < b.index; }

// The key of every number-format item that reads as one (a 4-byte key).
// *lost: some item lies in a damaged stretch, so an index no key has may
// be its.
uint32_t ReadFormatKeys(Cursor& styles, const ItemArray& a, FormatKey* keys, const DamageList& damage, bool* lost) {
    HostBlockHandle handle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(styles, a, &handle);
    *lost = offsets == nullptr && damage.count != 0;
    if (offsets == nullptr) return 0;
    uint32_t n = 0;
    for (uint32_t k = 0; k < a.count; ++k) {
        uint16_t index;
        uint32_t start, end;
        if (damage.count != 0 && ItemDamaged(damage, a, offsets, k)) {
            *lost = true;
            continue;
        }
        if (!ItemAt(styles, a, offsets, k, &index, &start, &end) || end - start != 4) continue;
        uint32_t key = 0;
        const bool read = WithSubCursor(styles, start, end, [&](Cursor& item) {
            key = Read32(item);
            return Ok(item);
        });
        if (!read) continue;
        keys[n++] = FormatKey{key, index, 0, 0};
    }
    GiveBackBlock(&handle);
    return n;
}

// The format of the number-format item of this index; where no key has the
// index, general, or lost when a damaged item may have held it.
uint8_t FormatOfItem(const FormatKey* keys, uint32_t count, uint16_t index, bool keysLost) {
    const FormatKey* at = std::lower_bound(keys, keys + count, FormatKey{0, index, 0, 0}, ByIndex);
    return at != keys + count && at->index == index ? at->format : keysLost ? kFormatLost : 0;
}

// How damage reaches set k: not at all, the set alone (its index is sound),
// or also its index, so that the set it was cannot be told.
enum class SetDamage { kNone, kSet, kIndex };

SetDamage DamageOfSet(const DamageList& damage, const ItemArray& sets, const uint32_t* offsets, uint32_t k) {
    if (damage.count == 0 || !ItemDamaged(damage, sets, offsets, k)) return SetDamage::kNone;
    return ItemIndexSound(damage, sets, offsets, k) ? SetDamage::kSet : SetDamage::kIndex;
}

// One format per attribute reference, from 0 to the highest index a set
// carries. A set that does not read, or whose number-format item is missing,
// is general, like an index no set carries. With damage: a set it reaches is
// lost; where the index of one is lost too, so is every reference that no
// sound set gives, beyond the highest as well.
bool ResolveSets(Session* in, Cursor& styles, const PoolLayout& pool, const FormatKey* keys,
                 uint32_t keyCount, const DamageList& damage, bool keysLost) {
    const ItemArray& sets = pool.attributeSets;
    HostBlockHandle offsetsHandle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(styles, sets, &offsetsHandle);
    if (offsets == nullptr) return false;
    uint32_t highest = 0;
    bool any = false, indexLost = false;
    for (uint32_t k = 0; k < sets.count; ++k) {
        uint16_t index;
        uint32_t start, end;
        const SetDamage d = DamageOfSet(damage, sets, offsets, k);
        indexLost |= d == SetDamage::kIndex;
        if (d == SetDamage::kIndex || !ItemAt(styles, sets, offsets, k, &index, &start, &end)) {
            indexLost |= damage.count != 0;
            continue;
        }
        highest = any ? std::max<uint32_t>(highest, index) : index;
        any = true;
    }
    CellFormatTables& t = in->doc.cellFormats;
    if (any) t.setFormats = static_cast<uint8_t*>(TakeBlock(highest + 1, &t.setFormatsHandle));
    bool anyDated = indexLost;
    t.beyondSets = indexLost ? kFormatLost : 0;
    if (t.setFormats != nullptr) {
        t.setCount = highest + 1;
        std::memset(t.setFormats, t.beyondSets, t.setCount);
        for (uint32_t k = 0; k < sets.count; ++k) {
            uint16_t index, formatIndex;
            uint32_t start, end;
            const SetDamage d = DamageOfSet(damage, sets, offsets, k);
            if (d == SetDamage::kIndex || !ItemAt(styles, sets, offsets, k, &index, &start, &end)) continue;
            uint8_t format = 0;
            if (d == SetDamage::kSet) {
                format = kFormatLost;
            } else if (ReadAttributeSet(styles, start, end, pool.numberFormats.which, &formatIndex) ==
                       SetContent::kNumberFormat) {
                format = FormatOfItem(keys, keyCount, formatIndex, keysLost);
            }
            t.setFormats[index] = format;
            anyDated |= format != 0;
        }
    }
    GiveBackBlock(&offsetsHandle);
    return anyDated;
}

// *poolRead: the pool and its two arrays were found.
bool Resolve(Session* in, Cursor& styles, const DamageList& damage, const DamageList& docDamage,
             uint32_t* poolEnd, bool* poolRead) {
    PoolLayout pool;
    const bool read = ReadItemPool(styles, &pool, damage.count != 0 ? &damage : nullptr);
    *poolEnd = pool.end;
    *poolRead = read;
    if (!read || pool.numberFormats.count == 0 || pool.attributeSets.count == 0) return false;
    HostBlockHandle keysHandle = nullptr;
    auto* keys = static_cast<FormatKey*>(TakeBlock(pool.numberFormats.count * uint32_t(sizeof(FormatKey)), &keysHandle));
    if (keys == nullptr) return false;
    bool keysLost = false;
    uint32_t keyCount = ReadFormatKeys(styles, pool.numberFormats, keys, damage, &keysLost);
    std::sort(keys, keys + keyCount, ByKey);
    Cursor doc = StreamCursor(in->doc.docReader);
    ApplyFormatTable(doc, keys, keyCount, in->doc.salvage != 0, docDamage.count != 0 ? &docDamage : nullptr);
    std::sort(keys, keys + keyCount, ByIndex);
    bool dated = ResolveSets(in, styles, pool, keys, keyCount, damage, keysLost);
    GiveBackBlock(&keysHandle);
    return dated;
}

// With salvage: the formats may have gone with the style stream's end when
// its body is empty (what stands in for a lost stream) or runs on past the
// end, unless the item pool lies whole before the end. A stream of no bytes
// at all is one the document saved so: it holds no formats, and loses none.
bool FormatsMayBeLost(Cursor& styles, uint32_t poolEnd) {
    const uint32_t length = StreamLength(styles);
    if (length == 0) return false;
    SeekTo(styles, 0);
    const RecordHeader body = ReadRecordHeader(styles);
    const bool damaged = body.end || body.tag != kTagStyleBody || body.length == 0 || body.ContentEnd() > length;
    return damaged && (poolEnd == 0 || poolEnd > length);
}

}  // namespace

bool CellFormatsAsked() { return OptionOn(kOptionCellFormats); }

void PrepareCellFormats(StreamHandle file, Session* in) {
    if (!CellFormatsAsked()) return;
    BufferedReader* styles = nullptr;
    if (OpenChildReader(file, kStreamStyles, &styles) != ChildOpen::kOpened) return;
    Cursor c = StreamCursor(styles);
    // With salvage, the stretches of the style and document streams the host found wiped.
    DamageList damage, docDamage;
    damage.count = docDamage.count = 0;
    if (in->doc.salvage) {
        ReadDamageList(file, kStreamStyles, &damage);
        ReadDamageList(file, kStreamDocument, &docDamage);
    }
    uint32_t poolEnd = 0;
    bool poolRead = false;
    if (Resolve(in, c, damage, docDamage, &poolEnd, &poolRead)) {
        in->doc.cellFormats.enabled = 1;
    } else {
        ReleaseCellFormats(in);
    }
    if (in->doc.salvage) {
        ClearFault(c);
        // A pool the damage kept from being read may have held any format.
        in->doc.cellFormats.mayBeLost = FormatsMayBeLost(c, poolEnd) || (damage.count != 0 && !poolRead);
    }
    CloseChildReader(&styles);
}

void ReleaseCellFormats(Session* in) {
    CellFormatTables& t = in->doc.cellFormats;
    GiveBackBlock(&t.setFormatsHandle);
    GiveBackArray(t.runs);
    t = CellFormatTables{};
}

}  // namespace sdc::calc
