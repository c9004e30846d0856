// The item pool of the style stream (file format 7): the arrays that hold the number-format
// items and the attribute sets that column runs refer to. Only positions are
// kept; items are read where they stand.
#pragma once

#include <cstdint>

#include "calc/damage_list.h"
#include "calc/file_format.h"
#include "storage/cursor.h"
#include "interface/host_services.h"

namespace sdc::calc {


// One array of pool items. Its record ends with a table of count values, one
// per item, that give each item's offset from the record's start.
struct ItemArray {
    uint16_t slot;
    uint16_t which;
    uint16_t count;
    uint32_t recordStart;
    uint32_t tableStart;
};

constexpr uint32_t kMostPoolArrays = 128;  // the pools seen hold 56

struct PoolLayout {
    uint32_t end;  // where the pool record ends, once found; 0 before
    uint16_t version;
    ItemArray numberFormats;
    ItemArray attributeSets;
    uint32_t arrayCount;              // every array of the pool, in its order,
    ItemArray arrays[kMostPoolArrays];  // as far as there is room
    ItemArray defaults;               // the record of the pool's defaults (count 0 without it)
};

// Finds the pool inside the style body and both arrays (an array the pool
// does not have keeps a count of 0). False when there is no pool, its
// version is not one we know, a record does not lie inside its parent, or
// either array is ambiguous. With a damage list (the salvage's), the heads
// it reaches count as missing; an array whose head is damaged is passed
// over through the table of the arrays' places, and where one is, neither
// array may be missing.
bool ReadItemPool(Cursor& styles, PoolLayout* pool, const DamageList* damage = nullptr);

// The item offset table of the array, read once into a host block of count
// values (its handle in *handle), so that items are then read in their order.
// Null when the block cannot be had or the table does not read.
uint32_t* ReadItemOffsets(Cursor& styles, const ItemArray& a, HostBlockHandle* handle);

// Item k of the array, placed by its offsets: its stored index and the bytes
// after its 4-byte head, [*contentStart, *contentEnd). False when the item's
// place does not check.
bool ItemAt(Cursor& styles, const ItemArray& a, const uint32_t* offsets, uint32_t k, uint16_t* index,
            uint32_t* contentStart, uint32_t* contentEnd);

// Default k of the defaults record: u16 slot, u16 which, u16, then the
// item's content [*contentStart, *contentEnd), placed like an array's items
// by the offsets that end the record. False when its place does not check.
bool DefaultAt(Cursor& styles, const ItemArray& defaults, const uint32_t* offsets, uint32_t k, uint16_t* slot,
               uint32_t* contentStart, uint32_t* contentEnd);

// Item k of the array or the places that bound it (its offset and the next)
// lie in a damaged stretch.
bool ItemDamaged(const DamageList& damage, const ItemArray& a, const uint32_t* offsets, uint32_t k);

// The item's stored index may be trusted: its offset and its head are sound.
bool ItemIndexSound(const DamageList& damage, const ItemArray& a, const uint32_t* offsets, uint32_t k);

enum class SetContent { kDamaged, kNoNumberFormat, kNumberFormat };

// Reads the attribute set whose content is [start, end) and finds the index
// of its number-format item, the entry whose which id is formatWhich.
SetContent ReadAttributeSet(Cursor& styles, uint32_t start, uint32_t end, uint16_t formatWhich,
                            uint16_t* formatIndex);

}  // namespace sdc::calc
