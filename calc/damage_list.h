// The stretches of a stream that the host's salvage found wiped, as it lists
// them in a child stream beside it (SDC_DAMAGE_LIST_SUFFIX). A reader that
// would take something from them takes nothing instead.
#pragma once

#include <cstdint>
#include <span>

#include "calc/stretches.h"
#include "interface/filter_abi.h"

namespace sdc::calc {

constexpr uint32_t kMostDamagedStretches = 32;

struct DamagedStretch {
    uint32_t begin, end;
};

struct DamageList {
    uint32_t count;
    DamagedStretch stretch[kMostDamagedStretches];
};

inline std::span<const DamagedStretch> StretchesOf(const DamageList& list) { return {list.stretch, list.count}; }

// The list beside the stream named streamName; empty when the host gave none.
// A list longer than the room holds has its last stretch run to the end of
// the stream, so that no damage is ever missed.
void ReadDamageList(StreamHandle file, const char* streamName, DamageList* list);

// The host lists stretches of the stream as wiped.
bool StreamDamaged(StreamHandle file, const char* streamName);

// Some byte of [begin, end) lies in a damaged stretch.
inline bool Damaged(const DamageList& list, uint64_t begin, uint64_t end) {
    return Meets(StretchesOf(list), begin, end);
}

// The first position from at on that lies in no damaged stretch.
inline uint64_t FirstSoundFrom(const DamageList& list, uint64_t at) { return FirstSoundFrom(StretchesOf(list), at); }

}  // namespace sdc::calc
