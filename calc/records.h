// The six-byte record header shared by the document and style streams, and
// the tags the walks tell apart.
#pragma once

#include <cstdint>

#include "storage/buffered_reader.h"

namespace sdc::calc {

constexpr uint16_t kTagDocumentBody = 0x422D;
constexpr uint16_t kTagSheetGroup = 0x4222;
constexpr uint16_t kTagTableData = 0x4240;
constexpr uint16_t kTagSheetInfo = 0x4242;
constexpr uint16_t kTagSheetTrailer = 0x4243;
constexpr uint16_t kTagCellList = 0x4250;
constexpr uint16_t kTagAttributeRuns = 0x4252;
constexpr uint16_t kTagFormatTable = 0x4228;
constexpr uint16_t kTagStyleBody = 0x4213;
constexpr uint16_t kTagStyleListHeader = 0x4214;
constexpr uint16_t kTagItemPool = 0x4211;
constexpr uint16_t kTagEndOfData = 0xFFFF;  // what a tag read at the end of a stream gives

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
