// The growable array behind a sheet's cells and texts: values survive every
// growth, also across the size from which pages are asked for ahead of use.
#include "host/values/pod_array.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
