// Reads confined to one stretch of a stream: every read and every move is
// checked against the stretch, and the first one that does not fit (or that
// meets the end of the stream) fails the view for good. Later reads then
// give 0 and move nothing, so a parser can read on and test ok once.
#pragma once

#include <cstdint>

#include "storage/buffered_reader.h"

namespace sdc::calc {

struct Bounded {
    BufferedReader* r;
    uint32_t begin;  // first position of the stretch
    uint32_t end;    // first position past it
    bool ok;
};

// A view of [begin, end), with the reader moved to begin.
inline Bounded BoundedView(BufferedReader* r, uint32_t begin, uint32_t end) {
    Bounded b{r, begin, end, begin <= end};
    if (b.ok) ReaderSeekTo(r, begin);
    return b;
}

inline uint32_t BoundedPos(const Bounded& b) { return ReaderTell(b.r); }

// Bytes left before the end; 0 when the reader stands outside the stretch.
inline uint32_t BoundedLeft(const Bounded& b) {
    uint32_t pos = ReaderTell(b.r);
    return pos >= b.begin && pos < b.end ? b.end - pos : 0;
}

inline bool BoundedTake(Bounded& b, uint32_t n) {
    if (b.ok && n > BoundedLeft(b)) b.ok = false;
    return b.ok;
}

// A value cut by the end of the stream fails the view.
inline uint32_t BoundedChecked(Bounded& b, uint32_t value) {
    if (b.r->stop == kStopDataEnd) b.ok = false;
    return b.ok ? value : 0;
}

inline uint32_t ReadU8In(Bounded& b) { return BoundedTake(b, 1) ? BoundedChecked(b, uint32_t(ReadByte(b.r))) : 0; }
inline uint32_t ReadU16In(Bounded& b) { return BoundedTake(b, 2) ? BoundedChecked(b, uint32_t(ReadU16(b.r))) : 0; }
inline uint32_t ReadU32In(Bounded& b) { return BoundedTake(b, 4) ? BoundedChecked(b, ReadU32(b.r)) : 0; }
inline uint32_t ReadU24In(Bounded& b) {
    if (!BoundedTake(b, 3)) return 0;
    uint32_t low = uint32_t(ReadU16(b.r));
    return BoundedChecked(b, low | uint32_t(ReadByte(b.r)) << 16);
}

inline bool SkipIn(Bounded& b, uint32_t n) {
    if (BoundedTake(b, n)) ReaderSeekTo(b.r, uint64_t(ReaderTell(b.r)) + n);
    return b.ok;
}

// Moves to an absolute position inside the stretch (its end included).
inline bool SeekIn(Bounded& b, uint32_t pos) {
    if (b.ok && (pos < b.begin || pos > b.end)) b.ok = false;
    if (b.ok) ReaderSeekTo(b.r, pos);
    return b.ok;
}

// A counted string (u16 length, then the bytes), passed over.
inline bool SkipStringIn(Bounded& b) { return SkipIn(b, ReadU16In(b)); }

}  // namespace sdc::calc
