// The six-byte record header shared by the document and style streams, and
// the tags the walks tell apart (calc/record_tags.h).
#pragma once

#include <cstdint>

#include "calc/record_tags.h"
#include "storage/buffered_reader.h"

namespace sdc::calc {

struct RecordHeader {
    uint16_t tag;
    uint32_t length;
    uint32_t contentStart;  // position right after the header
    uint64_t ContentEnd() const { return EndOf(contentStart, length); }
};

inline RecordHeader ReadRecordHeader(BufferedReader* r) {
    RecordHeader h;
    h.tag = uint16_t(ReadU16(r));
    h.length = ReadU32(r);
    h.contentStart = ReaderTell(r);
    return h;
}

// Passes over a record's content (forward only, whatever its length).
inline void SkipContent(BufferedReader* r, const RecordHeader& h) { ReaderSeekTo(r, h.ContentEnd()); }

// A walk's limit from a container header, kept in 32 bits like every position.
inline uint32_t LimitOf(const RecordHeader& h) {
    uint64_t end = h.ContentEnd();
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end);
}

}  // namespace sdc::calc
