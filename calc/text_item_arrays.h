// Where the character items of edit cells lie: the arrays of the style list
// (kept for the document) or of the item list an edit cell embeds.
#pragma once

#include <cstdint>

namespace sdc::calc {

// An array of character items: its which id, its slot, and where its items
// and their offset table lie.
struct TextItemArray {
    uint16_t which;
    uint16_t slot;
    uint16_t count;
    uint32_t recordStart;
    uint32_t tableStart;
};

constexpr uint32_t kMostTextItemArrays = 32;  // the lists seen hold 17

struct TextItemArrays {
    uint32_t count;
    TextItemArray arrays[kMostTextItemArrays];
};

}  // namespace sdc::calc
