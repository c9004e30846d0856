// A window of one child stream in a heap buffer, read in blocks, with
// little-endian reads and one signal for the end of the data: -1 (all ones).
// Positions are unsigned 32-bit; only the window start is kept in 64 bits.
#pragma once

#include <cstdint>

#include "interface/filter_abi.h"

namespace sdc {

struct BufferedReader {
    int32_t remaining;     // bytes of the window not yet read; -1 only inside ReadByte
    uint32_t filled;       // bytes held in the buffer
    int64_t windowStart;   // stream offset of the buffer's first byte
    const uint8_t* cursor; // next byte to read
    StreamHandle handle;   // owned by whoever created the reader
    uint8_t* buffer;
    uint32_t capacity;
    uint8_t atEnd;         // the last fill found no data, and nothing moved the reader since
};

constexpr uint32_t kDefaultWindow = 2048;
constexpr uint32_t kLargestWindow = 64u << 20;  // a larger option is taken as this

enum SeekFrom : uint16_t { kFromStart = 0, kFromHere = 1, kFromEnd = 2 };

BufferedReader* ReaderCreate(StreamHandle handle);
StreamHandle ReaderDestroy(BufferedReader* reader);
int32_t ReaderFill(BufferedReader* reader);
int32_t ReaderSeek(BufferedReader* reader, int32_t offset, uint16_t whence);

inline uint32_t ReaderTell(const BufferedReader* r) {
    return uint32_t(r->windowStart + r->filled - r->remaining);
}

// The hot path: one decrement, one test, one load.
inline int32_t ReadByte(BufferedReader* r) {
    if (--r->remaining < 0) return ReaderFill(r);
    return *r->cursor++;
}

inline int32_t ReadU16(BufferedReader* r) {
    int32_t low = ReadByte(r);
    int32_t high = ReadByte(r);
    if (high < 0) return -1;
    return (high << 8) | low;  // a missing low byte (-1) makes the whole value -1
}

inline uint32_t ReadU32(BufferedReader* r) {
    // A missing byte is -1 shifted into its place: every bit from there up is set.
    uint32_t value = uint32_t(ReadByte(r));
    value |= uint32_t(ReadByte(r)) << 8;
    value |= uint32_t(ReadByte(r)) << 16;
    int32_t top = ReadByte(r);
    if (top < 0) return 0xFFFFFFFFu;
    return value | (uint32_t(top) << 24);
}

int32_t PeekU16(BufferedReader* r);
uint32_t ReadU32At(BufferedReader* r, uint32_t* offset);

// Moves to an absolute position given in 64 bits: a target past the 32-bit
// range is taken as the last position, which lies beyond every stream, so a
// wrapped length can never carry a reader back to an earlier place.
int32_t ReaderSeekTo(BufferedReader* r, uint64_t target);

// Passes over length bytes: never backwards, whatever the length.
inline int32_t ReaderSkipLength(BufferedReader* r, uint32_t length) {
    return ReaderSeekTo(r, uint64_t(ReaderTell(r)) + length);
}

// Small relative moves that the layouts fix (may be negative).
inline int32_t ReaderSkip(BufferedReader* r, int32_t delta) { return ReaderSeek(r, delta, kFromHere); }

// End of a record or object that begins at start and holds length bytes.
inline uint64_t EndOf(uint32_t start, uint32_t length) { return uint64_t(start) + length; }

}  // namespace sdc
