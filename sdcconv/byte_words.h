// Texts copied and looked at eight bytes at a time, for the writers whose
// fields are mostly short and need nothing escaped: one pass does both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sdc::conv::byte_words {

inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighs = 0x8080808080808080u;

// The byte repeated in every lane, for holds.
constexpr uint64_t spread(char byte) {
    return kOnes * static_cast<unsigned char>(byte);
}

// Non-zero when a byte of word equals the byte repeated in spread.
inline uint64_t holds(uint64_t word, uint64_t spread) {
    const uint64_t x = word ^ spread;
    return (x - kOnes) & ~x & kHighs;
}

// Non-zero when a byte of word is a control byte (below 0x20).
inline uint64_t controlBytes(uint64_t word) {
    return (word - kOnes * 0x20) & ~word & kHighs;
}

// Copies count bytes from `from` to `to`, neither read nor written past
// them, and returns the bits look gives for the words they were read in:
// eight bytes at a time, the last eight (overlapping those before) for the
// end, two overlapping fours below eight bytes, and below four a word made
// of those bytes alone. Each byte is looked at at least once, and a word
// holds no byte but the text's.
template <class Look>
[[gnu::always_inline]] inline uint64_t copyLooking(char* to, const char* from, size_t count, Look&& look) {
    uint64_t found = 0;
    if (count >= 8) {
        uint64_t word;
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
            found |= look(word);
        }
        if (i < count) {
            std::memcpy(&word, from + count - 8, 8);
            std::memcpy(to + count - 8, &word, 8);
            found |= look(word);
        }
        return found;
    }
    if (count >= 4) {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
        return look(first | uint64_t(last) << 32);
    }
    if (count == 0) return 0;
    const uint64_t a = static_cast<unsigned char>(from[0]), b = static_cast<unsigned char>(from[count / 2]),
                   c = static_cast<unsigned char>(from[count - 1]);
    to[0] = char(a);
    to[count / 2] = char(b);
    to[count - 1] = char(c);
    return look((a * kOnes & ~uint64_t(0xFFFF00)) | b << 8 | c << 16);
}

// Copies count bytes (at most 16) without a call, in two overlapping moves.
inline void copyShort(char* to, const char* from, size_t count) {
    if (count >= 8) {
        uint64_t first, last;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + count - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + count - 8, &last, 8);
    } else if (count >= 4) {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
    } else if (count != 0) {
        const char a = from[0], b = from[count / 2], c = from[count - 1];
        to[0] = a;
        to[count / 2] = b;
        to[count - 1] = c;
    }
}

} // namespace sdc::conv::byte_words
