// Arrays in host blocks: the growth rule, items kept across a growth, and
// what is held when the host has no larger block.
#include "host/services/host_control.h"
#include "storage/host_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace sdc {
namespace {

std::vector<uint32_t> ItemsOf(const HostArray<uint32_t>& a, uint32_t count) {
    return {a.items, a.items + count};
}

// Live and locked block counts are both read before the test body, so TearDown sees what that test
// alone left held.
class HostArrays : public ::testing::Test {
protected:
    void SetUp() override { liveBefore_ = host::liveBlocks(); }
    void TearDown() override {
        host::failNthAllocation(0);
        EXPECT_EQ(host::liveBlocks(), liveBefore_) << "an array kept its block";
        EXPECT_EQ(host::lockedBlocks(), lockedBefore_);
    }
    uint64_t liveBefore_ = 0, lockedBefore_ = host::lockedBlocks();
};

TEST_F(HostArrays, GrowByTheirRuleKeepingTheirItems) {
    struct Case {
        Growth growth;
        std::vector<uint32_t> capacities;  // after each growth
    };
    // The first growth gives the first number; later ones multiply the capacity by the second and
    // add the third: 3, then 3 * 2 + 1 = 7, then 7 * 2 + 1 = 15.
    const Case cases[] = {
        {{200, 1, 200}, {200, 400, 600}},  // a step at a time
        {{64, 2, 0}, {64, 128, 256}},      // twice the room
        {{3, 2, 1}, {3, 7, 15}},
    };
    for (const Case& c : cases) {
        HostArray<uint32_t> a{};
        uint32_t filled = 0;
        for (uint32_t capacity : c.capacities) {
            ASSERT_TRUE(GrowArray(a, c.growth));
            EXPECT_EQ(a.capacity, capacity);
            // filled runs on across growths, so only new room is written (items 3 to 6 when 3
            // becomes 7); the check below then needs GrowArray to have kept the older ones.
            for (; filled < a.capacity; ++filled) a.items[filled] = filled * 7;
        }
        for (uint32_t k = 0; k < filled; ++k) ASSERT_EQ(a.items[k], k * 7) << "item " << k;
        GiveBackArray(a);
        EXPECT_EQ(a.handle, nullptr);
        EXPECT_EQ(a.capacity, 0u);
    }
}

TEST_F(HostArrays, WithoutALargerBlockTheOldOneStaysWithItsItems) {
    HostArray<uint32_t> a{};
    ASSERT_TRUE(GrowArray(a, Growth{2, 1, 2}));
    a.items[0] = 11;
    a.items[1] = 12;
    host::failNthAllocation(1);
    // Growing 2 to 2 * 1 + 2 = 4 needs a new block, and that request is the one that fails.
    EXPECT_FALSE(GrowArray(a, Growth{2, 1, 2}));
    ASSERT_NE(a.items, nullptr);
    EXPECT_EQ(a.capacity, 2u);
    EXPECT_EQ(ItemsOf(a, 2), (std::vector<uint32_t>{11, 12}));
    GiveBackArray(a);

    host::failNthAllocation(1);
    EXPECT_FALSE(GrowArray(a, Growth{2, 1, 2}));  // no first block: nothing held
    EXPECT_EQ(a.handle, nullptr);
    EXPECT_EQ(a.capacity, 0u);
}

TEST_F(HostArrays, ARoomTooLargeForABlockIsRefusedWithoutAHostCall) {
    HostArray<uint32_t> a{};
    ASSERT_TRUE(GrowArray(a, Growth{4, 1, 0}));
    const uint64_t calls = host::allocationCalls();
    // 4 * 0x40000000 is 2^32, which wraps to 0 in 32 bits, so the size must be checked before a
    // block is asked for.
    EXPECT_FALSE(GrowArray(a, Growth{4, 0x40000000u, 0}));
    EXPECT_EQ(host::allocationCalls(), calls);
    EXPECT_EQ(a.capacity, 4u);
    GiveBackArray(a);
}

TEST_F(HostArrays, ATakenArrayReplacesWhatWasHeld) {
    HostArray<uint32_t> a{};
    ASSERT_TRUE(TakeArray(a, 5));
    ASSERT_TRUE(TakeArray(a, 9));
    EXPECT_EQ(a.capacity, 9u);
    // One block more than before the test: the one for 5 items went back when 9 were taken.
    EXPECT_EQ(host::liveBlocks(), liveBefore_ + 1);
    GiveBackArray(a);
}

}  // namespace
}  // namespace sdc
