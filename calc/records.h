// The six-byte record header shared by the document and style streams (file
// format 3.1, docs/file-format.md); the tags are in calc/file_format.h.
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "calc/record_chain.h"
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

// Where the record's header begins.
inline uint32_t RecordStartOf(const RecordHeader& h) { return h.contentStart - kRecordHeaderSize; }

// Passes over a record's content (forward only, whatever its length).
inline void SkipContent(Cursor& c, const RecordHeader& h) { SeekTo(c, h.ContentEnd()); }

// Record headers for WalkChain, read through a cursor, which first moves to
// the header's place when it stands elsewhere (forward by a skip). A header
// reads where its tag does: a length the stream cuts is kLengthPastTheEnd,
// with the cursor's fault set. A tag read after a fault reads as EndOfData
// only when it is one.
struct CursorRecords {
    Cursor& c;

    bool Header(uint64_t at, ChainRecord* r) {
        const uint32_t here = Tell(c);
        if (at > here)
            Skip(c, at - here);
        else if (at < here)
            SeekTo(c, at);
        const RecordHeader h = ReadRecordHeader(c);
        *r = ChainRecord{at, h.tag, h.length, h.contentStart};
        return !h.end || h.tag == kTagEndOfData;
    }
};

// A header the walk read, as the readers of a record take it.
inline RecordHeader HeaderOf(const ChainRecord& r) {
    return RecordHeader{r.tag, r.tag == kTagEndOfData, r.length, uint32_t(r.contentStart)};
}

// What a child tagged EndOfData does to a search among records: passed over
// like any other, or the end of the records, as in a sheet's records after
// its table data.
enum class DataEndTag : uint8_t { kPassedOver, kEndsSearch };

// The first child record tagged tag among the records side by side from the
// cursor to the end of its range (a container's content), each of which must
// end inside it. Found: its content starts at *start and holds *length
// bytes. False when none is found before the end, or a child does not fit
// or does not read; the cursor is then anywhere in the range.
inline bool FindChildRecord(Cursor& container, uint16_t tag, uint32_t* start, uint32_t* length,
                            DataEndTag dataEnd = DataEndTag::kPassedOver) {
    if (Tell(container) < container.begin) return false;
    CursorRecords records{container};
    bool found = false;
    WalkChain(records, Tell(container), container.end, [&](const ChainRecord& child) {
        if (!Ok(container) || child.length > Left(container)) return kChainStop;
        if (child.tag == kTagEndOfData && dataEnd == DataEndTag::kEndsSearch) return kChainStop;
        if (child.tag != tag) return child.End();
        *start = uint32_t(child.contentStart);
        *length = child.length;
        found = true;
        return kChainStop;
    });
    return found;
}

// The first record with the tag among the records that fill [begin, end),
// each of which must end inside it. Its header, or one with end set when
// there is none or a record does not fit. The cursor is left anywhere.
inline RecordHeader FindRecord(Cursor& c, uint32_t begin, uint64_t end, uint16_t tag,
                               DataEndTag dataEnd = DataEndTag::kPassedOver) {
    return WithSubCursor(c, begin, end, [&](Cursor& range) {
        uint32_t start = 0, length = 0;
        if (!FindChildRecord(range, tag, &start, &length, dataEnd)) return RecordHeader{kTagEndOfData, true, 0, 0};
        return RecordHeader{tag, false, length, start};
    });
}

// A walk's limit from a container header, kept in 32 bits like every position.
inline uint32_t LimitOf(const RecordHeader& h) { return ClampToStream(h.ContentEnd()); }

// Where the content of the record right after h begins: the tables beside
// the data (block lengths, formula lengths) lie there.
inline uint32_t NextContentOf(const RecordHeader& h) { return ClampToStream(h.ContentEnd() + kRecordHeaderSize); }

}  // namespace sdc::calc
