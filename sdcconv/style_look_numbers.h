// The number a workbook's styles give each pair of a document style and a
// value's look (an XLSX format, an ODS cell style), made the first time
// the pair is asked for. Inline: every cell asks, and neighbouring cells
// mostly share their style, so the last answer is kept at hand.
#pragma once

#include "value_look.h"

#include <cstdint>
#include <unordered_map>

namespace sdc::conv {

class StyleLookNumbers {
public:
    // The pair's number; make() gives it the first time.
    template <class Make>
    uint32_t number(uint32_t style, ValueLook look, Make&& make) {
        const uint64_t key = keyOf(style, look);
        if (key == lastKey_) return lastNumber_;
        lastKey_ = key;
        auto found = numbers_.find(key);
        if (found != numbers_.end()) return lastNumber_ = found->second;
        const uint32_t made = make();
        numbers_.emplace(key, made);
        return lastNumber_ = made;
    }
    // The number already given the pair, 0 for none: for helper threads, which only look up.
    uint32_t numbered(uint32_t style, ValueLook look) const {
        auto found = numbers_.find(keyOf(style, look));
        return found == numbers_.end() ? 0 : found->second;
    }
    // A style described again may change its numbers.
    void forget(uint32_t style) {
        for (size_t look = 0; look < kValueLooks; ++look) numbers_.erase(uint64_t(style) << 8 | look);
        lastKey_ = UINT64_MAX;
    }

private:
    static uint64_t keyOf(uint32_t style, ValueLook look) { return uint64_t(style) << 8 | uint64_t(look); }

    std::unordered_map<uint64_t, uint32_t> numbers_; // style << 8 | look -> number
    uint64_t lastKey_ = UINT64_MAX;
    uint32_t lastNumber_ = 0;
};

} // namespace sdc::conv
