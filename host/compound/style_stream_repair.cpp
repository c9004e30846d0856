#include "host/compound/style_stream_repair.h"

#include "calc/file_format.h"
#include "calc/record_chain.h"
#include "host/compound/compound_format.h"

#include <algorithm>

namespace sdc::host {

namespace {

using namespace calc;
using cfb::u32;

// A record that holds nothing: no walk of the style body reads its tag.
constexpr uint16_t kFillerTag = 0x0000;

void put16(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The record at p becomes one that holds nothing, up to end.
void fill(std::vector<uint8_t>& b, uint64_t p, uint64_t end) {
    put16(b, p, kFillerTag);
    put32(b, p + 2, uint32_t(end - p - kRecordHeaderSize));
    std::fill(b.begin() + p + kRecordHeaderSize, b.begin() + end, 0);
}

} // namespace

StreamRepair repairStyleStream(std::vector<uint8_t>& b, const std::vector<ByteRange>& holes) {
    StreamRepair out;
    if (holes.empty() || b.size() < kRecordHeaderSize) return out;
    const uint64_t size = b.size();
    if (Meets(holes, 0, kRecordHeaderSize)) {
        put16(b, 0, kTagStyleBody);
        put32(b, 2, uint32_t(size - kRecordHeaderSize));
        out.leftOut.push_back("the styles' first record header, rebuilt");
    }
    const uint64_t bodyEnd = std::min<uint64_t>(kRecordHeaderSize + u32(&b[2]), size);
    const ByteRecords<std::vector<ByteRange>> records{b.data(), size, &holes};
    const uint64_t stopped = WalkChain(records, kRecordHeaderSize, bodyEnd, [&](const ChainRecord& r) {
        const uint64_t p = r.at, end = std::min<uint64_t>(r.End(), bodyEnd);
        if (!Meets(holes, p, end)) return end;
        if (r.tag == kTagItemPool) {
            const uint64_t n = CountMet(holes, p, end);
            out.leftOut.push_back("the style pool's items in " + std::to_string(n) +
                                  (n == 1 ? " wiped stretch" : " wiped stretches") + " at byte " + std::to_string(p) +
                                  " (the numbers whose formats they held are left out)");
        } else {
            fill(b, p, end);
            out.leftOut.push_back("a record of the styles (tag " + tagInWords(r.tag) + ") at byte " +
                                  std::to_string(p));
        }
        return end;
    });
    // The walk stops at a record whose header the damage reached.
    if (stopped + kRecordHeaderSize <= bodyEnd) {
        fill(b, stopped, bodyEnd);
        out.leftOut.push_back("the styles from byte " + std::to_string(stopped) +
                              " on: a record header there is damaged, so nothing after it can be placed");
    }
    // Every stretch, also those mended here: where the pool itself is gone,
    // the filter knows that any number may have had a format.
    for (const ByteRange& h : holes)
        if (h.begin < size) out.listed.push_back({h.begin, std::min(h.end, size)});
    return out;
}

} // namespace sdc::host
