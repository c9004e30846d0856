// The one way the filter reads a stream (file format 2, docs/file-format.md): a cursor over a buffered reader,
// with a range [begin, end) and a sticky fault. A read that the stream cuts
// short, or that would cross the range's end, gives 0 and sets the fault
// (the first one stays); later reads go on as before, so a parser reads a
// group of fields and tests the fault once. A nested record gets a cursor
// of its own (SubCursor), whose end must lie inside its parent's and whose
// fault is its own; the reader's limit keeps every read, the fast paths
// included, inside the innermost range without a test of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "storage/buffered_reader.h"

namespace sdc {

enum Fault : uint8_t {
    kFaultNone = 0,
    kFaultCutShort = 1,    // the stream ended inside a read
    kFaultOutOfRange = 2,  // a read, skip or seek would leave the range
};

// The last position a 32-bit place can name: a whole stream's range ends there.
constexpr uint32_t kStreamEnd = 0xFFFFFFFFu;

// A place computed in 64 bits, as a position: one past kStreamEnd is kStreamEnd.
constexpr uint32_t ClampToStream(uint64_t place) { return place > kStreamEnd ? kStreamEnd : uint32_t(place); }

struct Cursor {
    BufferedReader* r;
    uint32_t begin;      // first position of the range
    uint32_t end;        // first position past it
    int64_t outerLimit;  // the reader's limit before this cursor narrowed it
    uint8_t fault;
    uint32_t faultAt;    // where the reader stood when the first fault struck
};

// The whole stream, at the reader's position.
inline Cursor StreamCursor(BufferedReader* r) { return Cursor{r, 0, kStreamEnd, r->limit, kFaultNone, 0}; }

inline bool Ok(const Cursor& c) { return c.fault == kFaultNone; }
// The first fault, struck at position at (by default where the reader stands).
inline void SetFault(Cursor& c, uint8_t fault, uint32_t at) {
    if (c.fault != kFaultNone) return;
    c.fault = fault;
    c.faultAt = at;
}
inline void SetFault(Cursor& c, uint8_t fault) { SetFault(c, fault, ReaderTell(c.r)); }
// Forgets the fault: for a walk that goes on from a place it chose itself.
inline void ClearFault(Cursor& c) { c.fault = kFaultNone; }

inline uint32_t Tell(const Cursor& c) { return ReaderTell(c.r); }

// Where the stream ends (0xFFFFFFFF when the host cannot say); the cursor
// stays where it was.
inline uint32_t StreamLength(const Cursor& c) { return ReaderStreamLength(c.r); }

// Bytes left before the range's end; 0 when the position lies outside the range.
inline uint32_t Left(const Cursor& c) {
    uint32_t pos = Tell(c);
    return pos >= c.begin && pos < c.end ? c.end - pos : 0;
}

namespace cursor_detail {

inline uint8_t FaultOfStop(const BufferedReader* r) {
    return r->stop == kStopLimit ? kFaultOutOfRange : kFaultCutShort;
}

// Whether n bytes from the position would cross the reader's limit: such a
// read is refused whole and moves nothing.
inline bool CrossesLimit(const BufferedReader* r, uint32_t n) { return int64_t(ReaderTell(r)) + n > r->limit; }

// The slow path of every read of n bytes (1 to 4): byte by byte, as far as
// the stream goes.
uint32_t ReadSlow(Cursor& c, uint32_t n);

}  // namespace cursor_detail

// One decrement, one test, one load when the byte is in the window.
inline uint32_t Read8(Cursor& c) {
    int32_t b = ReadByte(c.r);
    if (b < 0) {
        SetFault(c, cursor_detail::FaultOfStop(c.r));
        return 0;
    }
    return uint32_t(b);
}

// Little-endian values of N bytes (2 to 4): a value that lies whole inside
// the window is taken with one test.
template <uint32_t N>
inline uint32_t ReadLittleEndian(Cursor& c) {
    BufferedReader* r = c.r;
    if (r->remaining >= int32_t(N)) {
        const uint8_t* p = r->cursor;
        r->cursor = p + N;
        r->remaining -= int32_t(N);
        uint32_t value = 0;
        for (uint32_t i = 0; i < N; ++i) value |= uint32_t(p[i]) << (8 * i);
        return value;
    }
    return cursor_detail::ReadSlow(c, N);
}

inline uint32_t Read16(Cursor& c) { return ReadLittleEndian<2>(c); }
inline uint32_t Read24(Cursor& c) { return ReadLittleEndian<3>(c); }
inline uint32_t Read32(Cursor& c) { return ReadLittleEndian<4>(c); }

// Reads up to n bytes into out, as far as the stream and the range go, and
// returns how many it read; fewer than n also set the fault. Bytes inside
// the window are copied at once.
inline uint32_t ReadUpTo(Cursor& c, uint8_t* out, uint32_t n) {
    uint32_t got = ReadBytes(c.r, out, n);
    if (got < n) SetFault(c, cursor_detail::FaultOfStop(c.r));
    return got;
}

// Reads n bytes into out; false (and the fault) when not all of them are
// there. A read across the range's end is refused whole and moves nothing.
inline bool ReadInto(Cursor& c, uint8_t* out, uint32_t n) {
    const BufferedReader* r = c.r;
    const bool inWindow = r->remaining >= 0 && uint32_t(r->remaining) >= n;
    if (!inWindow && cursor_detail::CrossesLimit(r, n)) {
        SetFault(c, kFaultOutOfRange);
        return false;
    }
    return ReadUpTo(c, out, n) == n;
}

// The next n bytes when all of them are inside the window: the cursor moves
// past them. Null (no move, no fault) otherwise; the caller then reads them
// one by one.
inline const uint8_t* Take(Cursor& c, uint32_t n) { return TakeInWindow(c.r, n); }

// For a step that finds its own length in the bytes it reads: the bytes from
// the position to the window's end when there are at least min of them
// (their count in *left), else null. StepInWindow then moves past n of them,
// n below *left, as a skip inside the window would.
inline const uint8_t* WindowAhead(const Cursor& c, uint32_t min, uint32_t* left) {
    int32_t n = c.r->remaining;
    if (n < int32_t(min)) return nullptr;
    *left = uint32_t(n);
    return c.r->cursor;
}
inline void StepInWindow(Cursor& c, uint32_t n) {
    c.r->cursor += n;
    c.r->remaining -= int32_t(n);
}

// Moves to pos, inside the range or at its end. A place outside the range
// faults and moves to the end, where every later read faults too, so a
// wrapped length can never carry a walk back to an earlier place.
inline bool SeekTo(Cursor& c, uint64_t pos) {
    const uint32_t from = Tell(c);  // where a move that faults struck
    if (pos < c.begin || pos > c.end) {
        SetFault(c, kFaultOutOfRange, from);
        pos = c.end;
    }
    // A host that cannot seek there is the end of the data, as a read would find it.
    if (ReaderSeek(c.r, int32_t(uint32_t(pos)), kSeekFromStart) != 0) SetFault(c, kFaultCutShort, from);
    return Ok(c);
}

// Passes over n bytes, never backwards; past the range's end as SeekTo.
inline bool Skip(Cursor& c, uint64_t n) {
    if (n <= 0xFFFFFFFFu && SkipInWindow(c.r, uint32_t(n))) return Ok(c);
    return SeekTo(c, uint64_t(Tell(c)) + n);
}

// Passes over a counted field: a 16-bit length, then its bytes. A length the
// stream cuts counts as the largest one a field can have (plus extra), so the
// cursor ends past the end, where the whole field would.
inline void SkipCounted(Cursor& c, uint32_t extra = 0) {
    uint32_t n = Read16(c);
    Skip(c, uint64_t(Ok(c) ? n : 0xFFFFu) + extra);
}

// Moves on to a unit's end, unless what was read already lies past it (a
// length too small for its own content): the walk then goes on from there,
// so that it never moves back.
inline void FinishAt(Cursor& c, uint64_t end) {
    if (end > Tell(c)) Skip(c, end - Tell(c));
}

// A 16-bit value read ahead: the cursor stays where it was, and so does its
// fault; 0 when the value is not there.
inline uint32_t Peek16(Cursor& c) {
    Cursor ahead = c;
    uint32_t back = Tell(c);
    uint32_t v = Read16(ahead);
    ReaderSeek(c.r, int32_t(back), kSeekFromStart);
    return v;
}

// The 32-bit value at *at (from a table beside the data), which moves on by
// 4; the cursor stays where it was. The table's reads are not the cursor's:
// false (and *value 0) when the stream cuts the value, with no fault on c.
inline bool Read32At(Cursor& c, uint32_t* at, uint32_t* value) {
    uint32_t back = Tell(c);
    Cursor table = StreamCursor(c.r);
    ReaderSeek(c.r, int32_t(*at), kSeekFromStart);
    *value = Read32(table);
    *at += 4;
    ReaderSeek(c.r, int32_t(back), kSeekFromStart);
    return Ok(table);
}

// Values of a table beside the data read ahead in one go, so that a walk
// that takes them one by one (a cell list's formula lengths) seeks away and
// back once for many of them instead of twice for each. Read32Ahead gives
// exactly what Read32At would: values are kept with the reader's limit they
// were read under, and one the stream or the range cut stays cut.
constexpr uint32_t kValuesAhead = 256;
struct ValuesAhead {
    uint32_t start;  // the place of values[0]
    uint32_t count;  // whole values read from there
    bool cut;        // the read ended before kValuesAhead of them: no later value is there
    int64_t limit;   // the reader's limit when they were read
    uint32_t values[kValuesAhead];
};

namespace cursor_detail {
bool FetchAhead(Cursor& c, uint32_t* at, uint32_t* value, ValuesAhead& ahead);
}

// As Read32At, through values read ahead. A zeroed ValuesAhead holds none.
inline bool Read32Ahead(Cursor& c, uint32_t* at, uint32_t* value, ValuesAhead& ahead) {
    const uint32_t offset = *at - ahead.start;
    if (*at >= ahead.start && offset % 4 == 0 && ahead.limit == c.r->limit) {
        const uint32_t k = offset / 4;
        if (k < ahead.count) {
            *value = ahead.values[k];
            *at += 4;
            return true;
        }
        if (ahead.cut) {
            *value = 0;
            *at += 4;
            return false;
        }
    }
    return cursor_detail::FetchAhead(c, at, value, ahead);
}

// A cursor over [begin, end) of a nested record, moved to begin. A range that
// does not lie inside the parent's is cut to it and born with the fault
// kFaultOutOfRange (and not moved). The parent may be any open cursor of the
// reader; CloseSubCursor must follow, the latest opened first.
inline Cursor SubCursor(const Cursor& parent, uint32_t begin, uint64_t end) {
    Cursor s{parent.r, begin, uint32_t(end), parent.r->limit, kFaultNone, 0};
    if (begin < parent.begin || begin > end || end > parent.end) {
        s.fault = kFaultOutOfRange;
        s.faultAt = begin;
        if (s.begin < parent.begin) s.begin = parent.begin;
        if (end > parent.end) s.end = parent.end;
        if (s.end < s.begin) s.end = s.begin;
    } else if (ReaderSeek(s.r, int32_t(begin), kSeekFromStart) != 0) {
        s.fault = kFaultCutShort;
        s.faultAt = begin;
    }
    if (int64_t(s.end) != s.outerLimit) ReaderSetLimit(s.r, s.end);
    return s;
}

inline void CloseSubCursor(Cursor& sub) {
    if (sub.r->limit != sub.outerLimit) ReaderSetLimit(sub.r, sub.outerLimit);
}

// Reads a nested record [begin, end) with read(Cursor&), through a SubCursor
// that is closed when read returns; gives what read gives.
template <class Read>
inline auto WithSubCursor(const Cursor& parent, uint32_t begin, uint64_t end, Read&& read) {
    Cursor sub = SubCursor(parent, begin, end);
    if constexpr (std::is_void_v<std::invoke_result_t<Read&, Cursor&>>) {
        read(sub);
        CloseSubCursor(sub);
    } else {
        auto result = read(sub);
        CloseSubCursor(sub);
        return result;
    }
}

}  // namespace sdc
