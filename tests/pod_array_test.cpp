// The growable array behind a sheet's cells and texts: values survive every
// growth, also across the size from which pages are asked for ahead of use.
#include "host/values/pod_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

using sdc::host::PodArray;

TEST(PodArray, ValuesSurviveGrowthPastTheSizeThatPrefaultsPages) {
    PodArray<uint64_t> values;
    constexpr uint64_t kCount = 3u << 20;  // 24 MiB: many growths and prefetched stretches
    for (uint64_t i = 0; i < kCount; ++i) {
        values.push_back(i * 7);
        ASSERT_LE(values.size(), values.capacity());
    }
    ASSERT_EQ(values.size(), kCount);
    for (uint64_t i = 0; i < kCount; i += 4099) ASSERT_EQ(values[i], i * 7) << i;
    EXPECT_EQ(values[kCount - 1], (kCount - 1) * 7);
}

TEST(PodArray, AppendReserveAndSwapKeepSizeAndRoomTogether) {
    PodArray<char> a, b;
    std::string chunk(100000, 'x');
    for (int i = 0; i < 40; ++i) a.append(chunk.data(), chunk.size());  // 4 MB in large steps
    EXPECT_EQ(a.size(), 4000000u);
    EXPECT_GE(a.capacity(), a.size());
    b.reserve(5000000);
    EXPECT_GE(b.capacity(), 5000000u);
    b.push_back('y');
    a.swap(b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 'y');
    EXPECT_EQ(b.size(), 4000000u);
    EXPECT_EQ(b[3999999], 'x');
    b.clear();
    b.emplace_back() = 'z';
    EXPECT_EQ(b[0], 'z');
}

TEST(PodArray, ShrinkToFitKeepsTheValuesAndTheArrayGrowsAgain) {
    for (const size_t count : {size_t(0), size_t(1), size_t(1000), size_t(3) << 20}) {
        PodArray<uint32_t> values;
        for (size_t i = 0; i < count; ++i) values.push_back(uint32_t(i * 3));
        values.push_back(7);
        values.truncate(count);
        values.shrinkToFit();
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values.capacity(), count);
        for (size_t i = 0; i < count; i += 997) ASSERT_EQ(values[i], i * 3) << count;
        values.push_back(9);
        EXPECT_EQ(values[count], 9u);
        EXPECT_GT(values.capacity(), count);
    }
}

}  // namespace

namespace {

using sdc::host::keepLargeBlocks;
using sdc::host::largeBlocksKept;

// Runs body on a thread of its own: the kept blocks are the thread's.
template <class Body>
void onFreshThread(Body body) {
    std::thread(body).join();
}

void fill(PodArray<uint32_t>& values, uint32_t count, uint32_t salt) {
    for (uint32_t i = 0; i < count; ++i) values.push_back(i ^ salt);
}

bool holds(const PodArray<uint32_t>& values, uint32_t count, uint32_t salt) {
    if (values.size() != count) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] != (i ^ salt)) return false;
    return true;
}

TEST(PodArray, LargeBlocksAreFreedUnlessTheThreadKeepsThem) {
    onFreshThread([] {
        { PodArray<uint32_t> a; fill(a, 1u << 20, 1); } // 4 MiB
        EXPECT_EQ(largeBlocksKept(), 0u);
    });
}

TEST(PodArray, AKeptBlockServesTheNextArrayWithItsValuesIntact) {
    onFreshThread([] {
        keepLargeBlocks(64u << 20);
        const void* first;
        {
            PodArray<uint32_t> a;
            fill(a, 3u << 20, 7); // 12 MiB, grown by remapping
            first = a.data();
        }
        EXPECT_GE(largeBlocksKept(), 12u << 20);
        {
            PodArray<uint32_t> small; // stays among the heap's blocks
            fill(small, 1000, 3);
            EXPECT_TRUE(holds(small, 1000, 3));
            EXPECT_GE(largeBlocksKept(), 12u << 20);
        }
        PodArray<uint32_t> b;
        fill(b, 3u << 20, 9);
        EXPECT_EQ(b.data(), first) << "the kept block was taken again";
        EXPECT_EQ(largeBlocksKept(), 0u);
        EXPECT_TRUE(holds(b, 3u << 20, 9));
        // The room counted is what this array asked for, not the block's size.
        EXPECT_LE(b.capacity(), (3u << 20) + (1u << 20));
        PodArray<uint32_t> c; // a second array finds none kept and grows its own
        fill(c, 2u << 20, 5);
        EXPECT_TRUE(holds(c, 2u << 20, 5));
        keepLargeBlocks(0);
    });
}

TEST(PodArray, AShortKeptBlockGrowsAndTheValuesMoveWithIt) {
    onFreshThread([] {
        keepLargeBlocks(64u << 20);
        { PodArray<uint32_t> a; fill(a, 300000, 1); } // about 1.2 MiB
        PodArray<uint32_t> b;
        fill(b, 5u << 20, 2); // 20 MiB: takes the short block and grows it
        EXPECT_TRUE(holds(b, 5u << 20, 2));
        keepLargeBlocks(0);
    });
}

TEST(PodArray, KeptBlocksStayWithinTheLimitLargestFirst) {
    onFreshThread([] {
        keepLargeBlocks(10u << 20);
        { PodArray<uint32_t> huge; fill(huge, 4u << 20, 1); } // 16 MiB: past the limit, freed
        EXPECT_EQ(largeBlocksKept(), 0u);
        {
            PodArray<uint32_t> a, b, c;
            fill(a, 1u << 19, 1); // 2 MiB blocks
            fill(b, 1u << 19, 2);
            fill(c, 1u << 20, 3); // 4 MiB
        }
        EXPECT_LE(largeBlocksKept(), 10u << 20);
        EXPECT_GE(largeBlocksKept(), 6u << 20);
        {
            PodArray<uint32_t> d;
            fill(d, (1u << 21) - 1000, 4); // 8 MiB: the smaller blocks make room for it
        }
        EXPECT_LE(largeBlocksKept(), 10u << 20);
        EXPECT_GE(largeBlocksKept(), 8u << 20);
        keepLargeBlocks(0);
        EXPECT_EQ(largeBlocksKept(), 0u);
        // More arrays than blocks are kept: the largest stay.
        keepLargeBlocks(size_t(1) << 30);
        {
            std::vector<PodArray<uint32_t>> many(12);
            for (size_t i = 0; i < many.size(); ++i) fill(many[i], uint32_t(300000 + 100000 * i), uint32_t(i));
        }
        // Taken back largest first: eight of them, the largest of the twelve.
        size_t taken = 0, previous = SIZE_MAX;
        for (sdc::host::LargeBlock block; (block = sdc::host::takeLargeBlock()).data; ++taken) {
            EXPECT_LE(block.bytes, previous);
            EXPECT_GE(block.bytes, 1600000u * sizeof(uint32_t) / 2) << "a smaller block stayed";
            previous = block.bytes;
            std::free(block.data);
        }
        EXPECT_EQ(taken, 8u);
        EXPECT_EQ(largeBlocksKept(), 0u);
        keepLargeBlocks(0);
    });
}

}  // namespace
