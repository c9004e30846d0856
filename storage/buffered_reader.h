// A window of one child stream in a heap buffer, read in blocks, with
// little-endian reads and one signal for a byte that is not there: -1. The
// filter reads through a Cursor (storage/cursor.h), which turns that signal
// into a fault; only the cursor and the reader's own tests use these reads.
// Positions are unsigned 32-bit; only the window start is kept in 64 bits.
// A limit (the innermost cursor's end) closes the window at that position:
// the fast paths see no byte past it, so they need no test of their own.
#pragma once

#include <cstdint>
#include <cstring>

#include "interface/filter_abi.h"

namespace sdc {

// Why a fill gave no byte.
enum ReaderStop : uint8_t {
    kStopNone = 0,
    kStopDataEnd = 1,  // the stream has no more data there
    kStopLimit = 2,    // the position reached the limit
};

struct BufferedReader {
    int32_t remaining;     // bytes of the window not yet read; -1 only inside ReadByte
    uint32_t filled;       // bytes of the buffer open to reads: those before the limit
    int64_t windowStart;   // stream offset of the buffer's first byte
    const uint8_t* cursor; // next byte to read
    StreamHandle handle;   // owned by whoever created the reader
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t held;         // bytes the last fill put in the buffer
    int64_t limit;         // no byte at or past this position is read
    uint8_t stop;          // why the last fill gave no byte
};

constexpr int64_t kNoLimit = int64_t(1) << 40;  // beyond every 32-bit position

constexpr uint32_t kDefaultWindow = 2048;
constexpr uint32_t kLargestWindow = 64u << 20;  // a larger option is taken as this

BufferedReader* ReaderCreate(StreamHandle handle);
StreamHandle ReaderDestroy(BufferedReader* reader);
int32_t ReaderFill(BufferedReader* reader);

// Moves the limit; the bytes already in the buffer stay there, so a limit
// lifted again costs no host call.
void ReaderSetLimit(BufferedReader* reader, int64_t limit);

// The two seeks that go to the host: a target outside the window, and whence 2.
int32_t ReaderSeekOutside(BufferedReader* reader, uint32_t target);
int32_t ReaderSeekFromEnd(BufferedReader* reader, int32_t offset);
// Where the stream ends; the reader comes back where it was. 0xFFFFFFFF when
// the host cannot say.
uint32_t ReaderStreamLength(BufferedReader* reader);

inline uint32_t ReaderTell(const BufferedReader* r) {
    return uint32_t(r->windowStart + r->filled - r->remaining);
}

// Inline because walks seek all the time, nearly always inside the window,
// where a seek is two stores and no host call.
inline int32_t ReaderSeek(BufferedReader* r, int32_t offset, uint16_t whence) {
    if (whence == kSeekFromEnd) return ReaderSeekFromEnd(r, offset);
    uint32_t target = whence == kSeekFromHere ? ReaderTell(r) + uint32_t(offset) : uint32_t(offset);
    uint64_t intoWindow = uint64_t(int64_t(target) - r->windowStart);  // wraps when before the window
    if (intoWindow < r->filled) {
        r->remaining = int32_t(r->filled - uint32_t(intoWindow));
        r->cursor = r->buffer + intoWindow;
        return 0;
    }
    return ReaderSeekOutside(r, target);
}

// The hot path: one decrement, one test, one load.
inline int32_t ReadByte(BufferedReader* r) {
    if (--r->remaining < 0) return ReaderFill(r);
    return *r->cursor++;
}

// Both values read as their bytes one by one would; the bytes of a value
// that lies whole inside the window are taken with one test.
inline int32_t ReadU16(BufferedReader* r) {
    if (r->remaining >= 2) {
        const uint8_t* c = r->cursor;
        r->cursor = c + 2;
        r->remaining -= 2;
        return c[0] | c[1] << 8;
    }
    int32_t low = ReadByte(r);
    int32_t high = ReadByte(r);
    if (high < 0) return -1;
    return (high << 8) | low;  // a missing low byte (-1) makes the whole value -1
}

inline uint32_t ReadU32(BufferedReader* r) {
    if (r->remaining >= 4) {
        const uint8_t* c = r->cursor;
        r->cursor = c + 4;
        r->remaining -= 4;
        return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    }
    // A missing byte is -1 shifted into its place: every bit from there up is set.
    uint32_t value = uint32_t(ReadByte(r));
    value |= uint32_t(ReadByte(r)) << 8;
    value |= uint32_t(ReadByte(r)) << 16;
    int32_t top = ReadByte(r);
    if (top < 0) return 0xFFFFFFFFu;
    return value | (uint32_t(top) << 24);
}

// Reads up to n bytes into out, as n ReadByte calls would: it stops at the
// first missing byte and returns how many it read. Bytes inside the window
// are copied at once.
inline uint32_t ReadBytes(BufferedReader* r, uint8_t* out, uint32_t n) {
    if (r->remaining >= 0 && uint32_t(r->remaining) >= n) {
        std::memcpy(out, r->cursor, n);
        r->cursor += n;
        r->remaining -= int32_t(n);
        return n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        int32_t b = ReadByte(r);
        if (b < 0) return i;
        out[i] = uint8_t(b);
    }
    return n;
}

// The next n bytes when all of them are inside the window: the reader moves
// past them as n ReadByte calls would. Null (and no move) otherwise.
inline const uint8_t* TakeInWindow(BufferedReader* r, uint32_t n) {
    if (r->remaining < 0 || uint32_t(r->remaining) < n) return nullptr;
    const uint8_t* bytes = r->cursor;
    r->cursor += n;
    r->remaining -= int32_t(n);
    return bytes;
}

inline int32_t PeekU16(BufferedReader* r) {
    uint32_t p = ReaderTell(r);
    int32_t v = ReadU16(r);
    ReaderSeek(r, int32_t(p), kSeekFromStart);
    return v;
}

inline uint32_t ReadU32At(BufferedReader* r, uint32_t* offset) {
    uint32_t p = ReaderTell(r);
    ReaderSeek(r, int32_t(*offset), kSeekFromStart);
    uint32_t v = ReadU32(r);
    *offset += 4;
    ReaderSeek(r, int32_t(p), kSeekFromStart);
    return v;
}

// Moves to an absolute position given in 64 bits: a target past the 32-bit
// range is taken as the last position, which lies beyond every stream, so a
// wrapped length can never carry a reader back to an earlier place.
inline int32_t ReaderSeekTo(BufferedReader* r, uint64_t target) {
    if (target > 0xFFFFFFFFu) target = 0xFFFFFFFFu;
    return ReaderSeek(r, int32_t(uint32_t(target)), kSeekFromStart);
}

// Moves forward by n bytes when the target is still inside the window,
// exactly as a seek there would. False (and no move) otherwise.
inline bool SkipInWindow(BufferedReader* r, uint32_t n) {
    if (r->remaining <= 0 || n >= uint32_t(r->remaining)) return false;
    r->cursor += n;
    r->remaining -= int32_t(n);
    return true;
}

// Passes over length bytes: never backwards, whatever the length.
inline int32_t ReaderSkipLength(BufferedReader* r, uint32_t length) {
    if (SkipInWindow(r, length)) return 0;
    return ReaderSeekTo(r, uint64_t(ReaderTell(r)) + length);
}

// Small relative moves that the layouts fix (may be negative).
inline int32_t ReaderSkip(BufferedReader* r, int32_t delta) {
    if (delta >= 0 && SkipInWindow(r, uint32_t(delta))) return 0;
    return ReaderSeek(r, delta, kSeekFromHere);
}

// End of a record or object that begins at start and holds length bytes.
inline uint64_t EndOf(uint32_t start, uint32_t length) { return uint64_t(start) + length; }

}  // namespace sdc
