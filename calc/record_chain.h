// The one walk over records that lie side by side (docs/file-format.md): a
// header of a 16-bit tag and a 32-bit length, then the content, then the
// next record. The filter walks its streams through a cursor with it; the
// host's repair of damaged streams walks their bytes in memory with it, a
// damaged header being one that does not read. Where the walk goes after a
// record is the visitor's to say: past it, into it (a container), or to a
// place the visitor moved to itself.
#pragma once

#include <cstdint>

#include "calc/file_format.h"
#include "calc/stretches.h"

namespace sdc::calc {

// A record header as the walk found it at a place.
struct ChainRecord {
    uint64_t at;  // where its header begins
    uint16_t tag;
    uint32_t length;        // of the content after the header
    uint64_t contentStart;  // where the source stood after the header
    uint64_t End() const { return contentStart + length; }
};

// What a visitor returns to end the walk at this record.
constexpr uint64_t kChainStop = UINT64_MAX;
// An end for a walk that only its visitor or an unreadable header ends.
constexpr uint64_t kNoChainEnd = UINT64_MAX - kRecordHeaderSize;

// Walks the records from at while a whole header fits before end. Each
// record whose header the source reads (source.Header(at, &record), false
// when it cannot) goes to visit(record), which returns where the next
// header lies or kChainStop. Returns where the walk ended: the place of the
// record the visitor stopped at or of the header that did not read, else
// the place past the last record (end or beyond it).
template <class Source, class Visit>
uint64_t WalkChain(Source& source, uint64_t at, uint64_t end, Visit&& visit) {
    while (at + kRecordHeaderSize <= end) {
        ChainRecord r{at, 0, 0, 0};
        if (!source.Header(at, &r)) return at;
        const uint64_t next = visit(static_cast<const ChainRecord&>(r));
        if (next == kChainStop) return at;
        at = next;
    }
    return at;
}

// Headers read from bytes in memory; with the stretches the damage wiped
// (calc/stretches.h), a header that touches one does not read.
template <class Stretches>
struct ByteRecords {
    const uint8_t* bytes;
    uint64_t size;
    const Stretches* damage;  // null: none

    bool Header(uint64_t at, ChainRecord* r) const {
        if (at + kRecordHeaderSize > size) return false;
        if (damage != nullptr && Meets(*damage, at, at + kRecordHeaderSize)) return false;
        const uint8_t* p = bytes + at;
        r->tag = uint16_t(p[0] | p[1] << 8);
        r->length = uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24;
        r->contentStart = at + kRecordHeaderSize;
        return true;
    }
};

}  // namespace sdc::calc
