// Stretches of a stream, each [begin, end): the damage the host's salvage
// found wiped. The host's repair marks them in the bytes it mends and lists
// them for the filter beside the stream; the filter reads that list and
// takes nothing from them. Any range of records with begin and end will do.
#pragma once

#include <cstdint>

namespace sdc::calc {

// Calls each(stretch) for every stretch that meets [begin, end), in the
// list's order, until it returns false.
template <class Stretches, class Each>
void EachMet(const Stretches& stretches, uint64_t begin, uint64_t end, Each&& each) {
    for (const auto& s : stretches)
        if (s.begin < end && begin < s.end && !each(s)) return;
}

// Some byte of [begin, end) lies in a stretch.
template <class Stretches>
bool Meets(const Stretches& stretches, uint64_t begin, uint64_t end) {
    bool met = false;
    EachMet(stretches, begin, end, [&](const auto&) {
        met = true;
        return false;
    });
    return met;
}

// Where the first stretch (in the list's order) that meets [begin, end)
// begins; end when none does.
template <class Stretches>
uint64_t FirstMet(const Stretches& stretches, uint64_t begin, uint64_t end) {
    uint64_t first = end;
    EachMet(stretches, begin, end, [&](const auto& s) {
        first = s.begin;
        return false;
    });
    return first;
}

// How many stretches meet [begin, end).
template <class Stretches>
uint64_t CountMet(const Stretches& stretches, uint64_t begin, uint64_t end) {
    uint64_t n = 0;
    EachMet(stretches, begin, end, [&](const auto&) {
        ++n;
        return true;
    });
    return n;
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
