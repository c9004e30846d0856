// What mending a record stream in which the damage wiped stretches to zeros
// gives back: the records left out, and the stretches the filter is told of
// (SDC_DAMAGE_LIST_SUFFIX), so that it takes nothing from those left in
// place and knows what may be missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::host {

struct ByteRange {
    uint64_t begin, end;
};

struct StreamRepair {
    std::vector<std::string> leftOut; // what was left out, in words
    std::vector<ByteRange> listed;    // wiped stretches the filter is told of, ascending
};

// A record's tag as it is written in what was left out: "0x4212".
inline std::string tagInWords(uint16_t tag) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[tag >> shift & 0xF];
    return s;
}

} // namespace sdc::host
