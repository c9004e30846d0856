// The host's movable memory blocks: handles that are not addresses, counted
// locks, reallocs that really move, misuse detection and fault injection.
#include "host/services/host_control.h"
#include "interface/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace sdc::host;

class MemoryBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the death test's child process runs the test binary afresh instead of
        // going on from a bare fork, which matters in a program that also starts threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        liveBefore_ = liveBlocks();
    }
    void TearDown() override {
        failNthAllocation(0);
        EXPECT_EQ(liveBlocks(), liveBefore_) << "a test leaked blocks";
    }

    // A misuse aborts with a message in debug builds and is counted and
    // answered with an error otherwise.
    template <class Misuse, class Check>
    void expectMisuse(Misuse misuse, const char* message, Check checkResult) {
        // In the aborting case the misuse runs in a child process, so the blocks of this process
        // stay as they were and a test can go on using them. The message is a pattern sought in
        // the child's error output, so a part such as "unknown" is enough. In the other case the
        // misuse runs here, and it must add exactly one to the count.
        if (misuseAborts()) {
            EXPECT_DEATH(misuse(), message);
        } else {
            const uint64_t before = misuseCount();
            checkResult(misuse());
            EXPECT_EQ(misuseCount(), before + 1);
        }
    }

    uint64_t liveBefore_ = 0;
};

// The error answers by return type: a nonzero status from free and unlock, a null handle from
// realloc, a null address from lock.
auto isError = [](int32_t result) { EXPECT_NE(result, 0); };
auto isNullBlock = [](HostBlockHandle handle) { EXPECT_EQ(handle, nullptr); };
auto isNullAddress = [](void* address) { EXPECT_EQ(address, nullptr); };

TEST_F(MemoryBlocks, HandleIsNotTheAddressAndLocksCount) {
    HostBlockHandle block = SYSNativeAlloc(64);
    ASSERT_NE(block, nullptr);
    void* first = SYSNativeLock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void*>(block), first);
    EXPECT_EQ(lockedBlocks() > 0, true);
    void* second = SYSNativeLock(block);
    EXPECT_EQ(second, first) << "a second lock keeps the address";
    EXPECT_EQ(SYSNativeUnlock(block), 0);
    // Where misuses abort, this free would end the test process. Elsewhere the lock count stands
    // at 1 here, goes to 2 and back to 1, and the unlock after this block brings it to 0, so that
    // the last free is accepted.
    if (!misuseAborts()) {
        // Still locked once: freeing now is refused and the block stays usable.
        EXPECT_NE(SYSNativeFree(block), 0);
        EXPECT_EQ(SYSNativeLock(block), first);
        EXPECT_EQ(SYSNativeUnlock(block), 0);
    }
    EXPECT_EQ(SYSNativeUnlock(block), 0);
    EXPECT_EQ(SYSNativeFree(block), 0);
}

TEST_F(MemoryBlocks, NewMemoryIsNotZeroed) {
    // Code that assumes zeroed blocks must show up in tests.
    HostBlockHandle block = SYSNativeAlloc(32);
    auto* bytes = static_cast<unsigned char*>(SYSNativeLock(block));
    bool anyNonZero = false;
    // One nonzero byte among the 32 is enough; the test does not depend on a particular fill.
    for (int i = 0; i < 32; ++i) anyNonZero |= bytes[i] != 0;
    EXPECT_TRUE(anyNonZero);
    SYSNativeUnlock(block);
    SYSNativeFree(block);
}

TEST_F(MemoryBlocks, ZeroSizedBlockCanBeLockedAndFreed) {
    HostBlockHandle block = SYSNativeAlloc(0);
    // An empty block still has a handle and an address, so null can stand for failure alone.
    ASSERT_NE(block, nullptr);
    EXPECT_NE(SYSNativeLock(block), nullptr);
    EXPECT_EQ(SYSNativeUnlock(block), 0);
    EXPECT_EQ(SYSNativeFree(block), 0);
}

TEST_F(MemoryBlocks, ReallocMovesKeepsContentsAndRetiresTheOldHandle) {
    struct Case {
        uint32_t from, to;
    };
    // Growing, shrinking and an unchanged size: even 100 to 100 must give a new handle and a new
    // address.
    for (Case c : {Case{16, 4096}, Case{4096, 16}, Case{100, 100}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        HostBlockHandle block = SYSNativeAlloc(c.from);
        auto* bytes = static_cast<unsigned char*>(SYSNativeLock(block));
        // The pattern differs from byte to byte (1, 8, 15, ...) and wraps at 256, so shifted
        // contents would show: byte 37 holds 260 - 256 = 4.
        for (uint32_t i = 0; i < c.from; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        // The block must be unlocked first, since a realloc of a locked block counts as misuse.
        ASSERT_EQ(SYSNativeUnlock(block), 0);

        HostBlockHandle moved = SYSNativeReAlloc(block, c.to);
        ASSERT_NE(moved, nullptr);
        EXPECT_NE(moved, block) << "the returned handle replaces the old one";
        auto* movedBytes = static_cast<unsigned char*>(SYSNativeLock(moved));
        // Only the old address is compared; the memory behind it is no longer read.
        EXPECT_NE(movedBytes, bytes) << "an unlocked block really moves";
        // Just the bytes both sizes share are kept: 16 for 16 -> 4096 as well as for 4096 -> 16.
        for (uint32_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(movedBytes[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i;
        EXPECT_EQ(SYSNativeUnlock(moved), 0);

        expectMisuse([&] { return SYSNativeLock(block); }, "lock of an unknown or freed block", isNullAddress);
        EXPECT_EQ(SYSNativeFree(moved), 0);
    }
}

// Sets up one block in each state (locked, freed, unlocked) and a handle that no allocation
// returned, then tries the calls that state forbids.
TEST_F(MemoryBlocks, MisusesAreCaught) {
    HostBlockHandle locked = SYSNativeAlloc(8);
    SYSNativeLock(locked);
    HostBlockHandle freed = SYSNativeAlloc(8);
    SYSNativeFree(freed);
    HostBlockHandle unlocked = SYSNativeAlloc(8);
    HostBlockHandle unknown = reinterpret_cast<HostBlockHandle>(uintptr_t(0x1234));

    expectMisuse([&] { return SYSNativeFree(locked); }, "free of a locked block", isError);
    expectMisuse([&] { return SYSNativeReAlloc(locked, 16); }, "realloc of a locked block", isNullBlock);
    expectMisuse([&] { return SYSNativeFree(freed); }, "already freed", isError);
    expectMisuse([&] { return SYSNativeUnlock(freed); }, "unknown or freed", isError);
    expectMisuse([&] { return SYSNativeUnlock(unlocked); }, "not locked", isError);
    expectMisuse([&] { return SYSNativeLock(unknown); }, "unknown", isNullAddress);
    // Unlike the C library's free, freeing null is a misuse here.
    expectMisuse([&] { return SYSNativeFree(nullptr); }, "unknown", isError);
    expectMisuse([&] { return SYSNativeReAlloc(unknown, 4); }, "unknown", isNullBlock);

    // The refused free and realloc must have left the block and its single lock intact, or these
    // calls would fail.
    SYSNativeUnlock(locked);
    EXPECT_EQ(SYSNativeFree(locked), 0);
    EXPECT_EQ(SYSNativeFree(unlocked), 0);
}

TEST_F(MemoryBlocks, NthAllocationFailsCountingAllocAndReallocTogether) {
    const uint64_t callsBefore = allocationCalls();
    failNthAllocation(3);
    HostBlockHandle a = SYSNativeAlloc(8); // 1
    ASSERT_NE(a, nullptr);
    auto* bytes = static_cast<unsigned char*>(SYSNativeLock(a));
    // Seven letters and the terminating zero fill the 8 bytes exactly, so the block can later be
    // compared as a string.
    std::memcpy(bytes, "sdchost", 8);
    SYSNativeUnlock(a);
    HostBlockHandle b = SYSNativeReAlloc(a, 32); // 2
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SYSNativeReAlloc(b, 64), nullptr); // 3 fails; b stays valid
    EXPECT_STREQ(static_cast<char*>(SYSNativeLock(b)), "sdchost");
    SYSNativeUnlock(b);
    HostBlockHandle c = SYSNativeAlloc(8); // 4: only the third failed
    EXPECT_NE(c, nullptr);
    // The failed realloc counts as a call too, which makes four.
    EXPECT_EQ(allocationCalls(), callsBefore + 4);
    SYSNativeFree(b);
    SYSNativeFree(c);
}

TEST_F(MemoryBlocks, AllAllocationsFromTheNthOnFail) {
    // Call 1 succeeds; the two allocations and the realloc after it, calls 2 to 4, all fail until
    // the failing is turned off.
    failNthAllocation(2, true);
    HostBlockHandle a = SYSNativeAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(SYSNativeAlloc(8), nullptr);
    EXPECT_EQ(SYSNativeAlloc(8), nullptr);
    EXPECT_EQ(SYSNativeReAlloc(a, 16), nullptr);
    failNthAllocation(0);
    HostBlockHandle b = SYSNativeAlloc(8);
    EXPECT_NE(b, nullptr);
    // The failed realloc left this handle valid, so it still has to be freed.
    SYSNativeFree(a);
    SYSNativeFree(b);
}

TEST_F(MemoryBlocks, LiveCountFollowsAllocAndFree) {
    const uint64_t before = liveBlocks();
    std::vector<HostBlockHandle> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(SYSNativeAlloc(16));
    EXPECT_EQ(liveBlocks(), before + 5);
    // The new handle must take the old one's place, or the loop below would free a retired handle
    // and leave the moved block live.
    blocks[2] = SYSNativeReAlloc(blocks[2], 100);
    EXPECT_EQ(liveBlocks(), before + 5) << "a realloc neither adds nor removes a block";
    for (HostBlockHandle h : blocks) SYSNativeFree(h);
    EXPECT_EQ(liveBlocks(), before);
}

// Eight threads make 2000 rounds of one alloc and one realloc each, 32,000 allocation calls in
// all, with no lock of their own around them.
TEST_F(MemoryBlocks, ConcurrentUseFromSeveralThreads) {
    const uint64_t misusesBefore = misuseCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                HostBlockHandle h = SYSNativeAlloc(24);
                auto* p = static_cast<int*>(SYSNativeLock(h));
                // Thread and round number mark the block as this thread's own; if two threads were
                // given the same memory, or a realloc copied the wrong block, the checks after the
                // move could see foreign numbers.
                p[0] = t;
                p[1] = i;
                SYSNativeUnlock(h);
                h = SYSNativeReAlloc(h, 48);
                p = static_cast<int*>(SYSNativeLock(h));
                // A mismatch returns from the lambda only, so it ends this thread's rounds while
                // the others go on.
                ASSERT_EQ(p[0], t);
                ASSERT_EQ(p[1], i);
                SYSNativeUnlock(h);
                SYSNativeFree(h);
            }
        });
    }
    // The count is compared once all threads have ended, when no call can still add to it.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(misuseCount(), misusesBefore);
}

} // namespace
