#include "host/compound/style_stream_repair.h"

#include "calc/file_format.h"
#include "host/compound/compound_format.h"

#include <algorithm>

namespace sdc::host {

namespace {

using namespace calc;
using cfb::u16;
using cfb::u32;

// A record that holds nothing: no walk of the style body reads its tag.
constexpr uint16_t kFillerTag = 0x0000;

bool damaged(const std::vector<ByteRange>& holes, uint64_t begin, uint64_t end) {
    return std::any_of(holes.begin(), holes.end(), [&](const ByteRange& h) { return h.begin < end && begin < h.end; });
}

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
    if (damaged(holes, 0, kRecordHeaderSize)) {
        put16(b, 0, kTagStyleBody);
        put32(b, 2, uint32_t(size - kRecordHeaderSize));
        out.leftOut.push_back("the styles' first record header, rebuilt");
    }
    const uint64_t bodyEnd = std::min<uint64_t>(kRecordHeaderSize + u32(&b[2]), size);
    for (uint64_t p = kRecordHeaderSize; p + kRecordHeaderSize <= bodyEnd;) {
        if (damaged(holes, p, p + kRecordHeaderSize)) {
            fill(b, p, bodyEnd);
            out.leftOut.push_back("the styles from byte " + std::to_string(p) +
                                  " on: a record header there is damaged, so nothing after it can be placed");
            break;
        }
        const uint16_t tag = u16(&b[p]);
        const uint64_t end = std::min<uint64_t>(p + kRecordHeaderSize + u32(&b[p + 2]), bodyEnd);
        if (damaged(holes, p, end)) {
            if (tag == kTagItemPool) {
                const auto n = std::count_if(holes.begin(), holes.end(),
                                             [&](const ByteRange& h) { return h.begin < end && p < h.end; });
                out.leftOut.push_back("the style pool's items in " + std::to_string(n) +
                                      (n == 1 ? " wiped stretch" : " wiped stretches") +
                                      " at byte " + std::to_string(p) +
                                      " (the numbers whose formats they held are left out)");
            } else {
                fill(b, p, end);
                out.leftOut.push_back("a record of the styles (tag " + tagInWords(tag) + ") at byte " +
                                      std::to_string(p));
            }
        }
        p = end;
    }
    // Every stretch, also those mended here: where the pool itself is gone,
    // the filter knows that any number may have had a format.
    for (const ByteRange& h : holes)
        if (h.begin < size) out.listed.push_back({h.begin, std::min(h.end, size)});
    return out;
}

} // namespace sdc::host
