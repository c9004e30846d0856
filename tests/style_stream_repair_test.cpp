// A style stream with wiped stretches, mended record by record: no zero is
// left where a record of the body would be read from it, every record after
// a mended one stays where it was, and the item pool keeps its bytes, its
// stretches listed for the filter.
#include "host/compound/style_stream_repair.h"
#include "calc/file_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using sdc::host::ByteRange;
using sdc::host::repairStyleStream;
using sdc::host::StreamRepair;
using Bytes = std::vector<uint8_t>;

void record(Bytes& b, uint16_t tag, uint32_t length, uint8_t fill) {
    const uint8_t head[6] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(length), uint8_t(length >> 8),
                             uint8_t(length >> 16), uint8_t(length >> 24)};
    b.insert(b.end(), head, head + 6);
    b.insert(b.end(), length, fill);
}

// The body: a small record at 6, the pool at 14 (100 bytes of content), the
// named styles at 120 (50 bytes), up to 176.
Bytes styles() {
    Bytes inner;
    record(inner, 0x422C, 2, 0x11);
    record(inner, sdc::calc::kTagItemPool, 100, 0x22);
    record(inner, sdc::calc::kTagCellStyles, 50, 0x33);
    Bytes b;
    record(b, sdc::calc::kTagStyleBody, uint32_t(inner.size()), 0);
    std::memcpy(b.data() + 6, inner.data(), inner.size());
    return b;
}

// The records of the body, (tag, start) in order; they must end exactly with it.
std::vector<std::pair<uint16_t, size_t>> records(const Bytes& b) {
    std::vector<std::pair<uint16_t, size_t>> out;
    const size_t end = 6 + (b[2] | b[3] << 8 | b[4] << 16 | size_t(b[5]) << 24);
    EXPECT_EQ(b[0] | b[1] << 8, sdc::calc::kTagStyleBody);
    EXPECT_EQ(end, b.size());
    size_t p = 6;
    while (p + 6 <= end) {
        out.emplace_back(uint16_t(b[p] | b[p + 1] << 8), p);
        p += 6 + (b[p + 2] | b[p + 3] << 8 | b[p + 4] << 16 | size_t(b[p + 5]) << 24);
    }
    EXPECT_EQ(p, end) << "the records end with the body";
    return out;
}

TEST(StyleStreamRepair, WipedRecordsHoldNothingAndThePoolKeepsItsBytes) {
    struct Case {
        const char* what;
        ByteRange hole;
        std::vector<std::pair<uint16_t, size_t>> records;  // after the repair
        bool poolWhole;
    };
    const Case cases[] = {
        {"inside the named styles: they hold nothing", {130, 140}, {{0x422C, 6}, {0x4211, 14}, {0, 120}}, true},
        {"the named styles' header: the rest of the body holds nothing", {118, 122}, {{0x422C, 6}, {0x4211, 14}, {0, 120}}, true},
        {"inside the pool: kept as it is, for the filter", {40, 60}, {{0x422C, 6}, {0x4211, 14}, {0x4212, 120}}, true},
        {"the pool's header: nothing after it can be placed", {14, 18}, {{0x422C, 6}, {0, 14}}, false},
        {"the body's own header: rebuilt", {0, 4}, {{0x422C, 6}, {0x4211, 14}, {0x4212, 120}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes b = styles();
        const Bytes whole = b;
        std::fill(b.begin() + k.hole.begin, b.begin() + k.hole.end, 0);
        const StreamRepair repair = repairStyleStream(b, {k.hole});
        EXPECT_EQ(b.size(), whole.size());
        EXPECT_EQ(records(b), k.records);
        // A record that holds nothing holds zeros; the pool's content is its own, but where wiped.
        for (const auto& [tag, at] : records(b)) {
            if (tag == 0) {
                EXPECT_TRUE(std::all_of(b.begin() + at + 6, b.end(), [](uint8_t v) { return v == 0; }));
            }
        }
        if (k.poolWhole) {
            for (size_t i = 20; i < 120; ++i) {
                if (i < k.hole.begin || i >= k.hole.end) {
                    EXPECT_EQ(b[i], whole[i]) << i;
                }
            }
        }
        ASSERT_EQ(repair.listed.size(), 1u);
        EXPECT_EQ(repair.listed[0].begin, k.hole.begin);
        EXPECT_EQ(repair.listed[0].end, k.hole.end);
        EXPECT_FALSE(repair.leftOut.empty());
    }
    // Nothing wiped: nothing changes, nothing is listed.
    Bytes b = styles();
    const StreamRepair repair = repairStyleStream(b, {});
    EXPECT_EQ(b, styles());
    EXPECT_TRUE(repair.listed.empty() && repair.leftOut.empty());
}

}  // namespace
