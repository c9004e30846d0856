// Stretches of a stream, each [begin, end): the damage the host's salvage
// found wiped. The host's repair marks them in the bytes it mends and lists
// them for the filter beside the stream; the filter reads that list and
// takes nothing from them. Any range of records with begin and end will do.
#pragma once

#include <cstdint>

namespace sdc::calc {

// Some byte of [begin, end) lies in a stretch.
template <class Stretches>
bool Meets(const Stretches& stretches, uint64_t begin, uint64_t end) {
    for (const auto& s : stretches)
        if (s.begin < end && begin < s.end) return true;
    return false;
}

// Where the first stretch (in the list's order) that meets [begin, end)
// begins; end when none does.
template <class Stretches>
uint64_t FirstMet(const Stretches& stretches, uint64_t begin, uint64_t end) {
    for (const auto& s : stretches)
        if (s.begin < end && begin < s.end) return s.begin;
    return end;
}

// The first place from at on that lies in no stretch.
template <class Stretches>
uint64_t FirstSoundFrom(const Stretches& stretches, uint64_t at) {
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& s : stretches)
            if (s.begin <= at && at < s.end) {
                at = s.end;
                moved = true;
            }
    }
    return at;
}

}  // namespace sdc::calc
