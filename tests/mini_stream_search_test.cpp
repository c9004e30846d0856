// The search for the mini stream where the root entry that names it is lost:
// over a file whose sector table is lost too, so that every sector heads a
// chain that runs on in order, the chain whose small sectors begin as the
// streams looked for, where the mini table has heads.
#include "host/compound/mini_stream_search.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace sdc::host::salvage;
using sdc::host::cfb::kEndOfChain;
using sdc::host::cfb::kFree;

constexpr uint32_t kSectors = 64, kUnit = 512;
constexpr char kMark[] = "\x0F\0SfxDocumentInfo";

bool beginsAsMark(Bytes head) {
    return head.size() >= sizeof kMark - 1 && std::memcmp(head.data(), kMark, sizeof kMark - 1) == 0;
}

// A file of 64 sectors of other data whose sector table is lost, and a mini
// stream of four sectors at first: its small sector 0 (the one head of
// the mini table) begins as the stream looked for.
struct LostFile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSectors * kUnit, 0x55);
    Level level;
    SectorTable table;

    explicit LostFile(uint32_t first) {
        std::memcpy(&bytes[first * kUnit], kMark, sizeof kMark - 1);
        level.setData(bytes, kUnit, nullptr);
        table.next.assign(32, kFree);
        table.known.assign(32, true);
        table.next[0] = kEndOfChain;
    }
    std::optional<Chain> find(std::optional<uint64_t> bound = {}) const {
        const BeginsAs begins[] = {beginsAsMark};
        return findMiniContainer(level, table, 4 * kUnit, begins, bound);
    }
};

std::vector<uint32_t> run(uint32_t first, uint32_t n) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(first + i);
    return ids;
}

TEST(MiniStreamSearch, TheChainBeginsWhereTheMiniTableHasItsHead) {
    for (uint32_t first : {0u, 21u, 60u}) {
        SCOPED_TRACE(first);
        const std::optional<Chain> found = LostFile(first).find();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->ids, run(first, 4));
        EXPECT_EQ(found->bytes.size(), 4 * kUnit);
        EXPECT_TRUE(beginsAsMark(found->bytes));
    }
    // Claimed sectors are passed over, as a stream laid out around them.
    LostFile around(21);
    around.level.claimed[22] = around.level.claimed[23] = true;
    EXPECT_EQ(around.find()->ids, (std::vector<uint32_t>{21, 24, 25, 26}));
    // Where the stream would begin at no head of the mini table, nothing is found.
    LostFile misplaced(21);
    misplaced.table.next[0] = kFree;
    misplaced.table.next[1] = kEndOfChain;
    EXPECT_FALSE(misplaced.find());
}

// Past the bound of work each sector is taken in one chain only: the chains
// tile the file, and a mini stream is found where it begins with a tile.
TEST(MiniStreamSearch, PastTheBoundEachSectorIsLookedAtOnce) {
    EXPECT_EQ(LostFile(20).find(0)->ids, run(20, 4));
    EXPECT_FALSE(LostFile(21).find(0));
    // Heads looked at before the bound is reached are looked at whole.
    EXPECT_EQ(LostFile(21).find(150)->ids, run(21, 4));
    EXPECT_FALSE(LostFile(21).find(80));
}

} // namespace
