// The six-byte record header shared by the document and style streams, and
// the tags the walks tell apart (calc/file_format.h).
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "storage/cursor.h"

namespace sdc::calc {

// A length that the end of the stream cuts: the record runs past every range.
constexpr uint32_t kLengthPastTheEnd = 0xFFFFFFFFu;

struct RecordHeader {
    uint16_t tag;
    bool end;               // the end of the data: the tag is EndOfData, or the stream cut it
    uint32_t length;
    uint32_t contentStart;  // position right after the header
    uint64_t ContentEnd() const { return uint64_t(contentStart) + length; }
};

inline RecordHeader ReadRecordHeader(Cursor& c) {
    RecordHeader h;
    h.tag = uint16_t(Read16(c));
    h.end = !Ok(c) || h.tag == kTagEndOfData;
    h.length = Read32(c);
    if (!Ok(c)) h.length = kLengthPastTheEnd;
    h.contentStart = Tell(c);
    return h;
}

// Passes over a record's content (forward only, whatever its length).
inline void SkipContent(Cursor& c, const RecordHeader& h) { SeekTo(c, h.ContentEnd()); }

// A walk's limit from a container header, kept in 32 bits like every position.
inline uint32_t LimitOf(const RecordHeader& h) {
    uint64_t end = h.ContentEnd();
    return end > kStreamEnd ? kStreamEnd : uint32_t(end);
}

}  // namespace sdc::calc
