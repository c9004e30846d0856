// The option store the filter reads through UTGetGlobalOption.
#include "host/services/host_control.h"
#include "interface/filter_abi.h"
#include "interface/host_services.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using namespace sdc::host;

class GlobalOptions : public ::testing::Test {
protected:
    // The store outlives each fixture object, and the tests reuse options: kOptionReaderBufferKiB
    // must be unset in one test and is set in another. Clearing here keeps the results independent
    // of test order.
    void TearDown() override { clearAllOptions(); }
};

TEST_F(GlobalOptions, UnsetOptionAnswersNonZeroAndLeavesTheBufferAlone) {
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xEE);
    // The size argument goes both ways: buffer capacity on entry, bytes written on return. A
    // refused call leaves it at 16.
    uint32_t size = 16;
    EXPECT_NE(UTGetGlobalOption(kOptionReaderBufferKiB, buffer.data(), &size), 0);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(GlobalOptions, SetOptionIsCopiedAsLittleEndianWordAndSizeUpdated) {
    // Four different bytes make the order visible: the lowest, 0x04, must come first.
    setOption(kOptionReaderBufferKiB, 0x01020304);
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xEE);
    uint32_t size = 16;
    ASSERT_EQ(UTGetGlobalOption(kOptionReaderBufferKiB, buffer.data(), &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 0x04);
    EXPECT_EQ(buffer[3], 0x01);
    EXPECT_EQ(buffer[4], 0xEE) << "nothing beyond the value is written";
}

TEST_F(GlobalOptions, SmallBufferGetsOnlyWhatFits) {
    setOption(kOptionCellFormats, 0xAABBCCDD);
    std::array<uint8_t, 4> buffer{};
    // Claims less than the array holds, so an untouched buffer[2] shows that the copy stops at the
    // given size. A cut value still answers 0.
    uint32_t size = 2;
    ASSERT_EQ(UTGetGlobalOption(kOptionCellFormats, buffer.data(), &size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(buffer[0], 0xDD);
    EXPECT_EQ(buffer[1], 0xCC);
    EXPECT_EQ(buffer[2], 0x00);
}

TEST_F(GlobalOptions, OptionsAreIndependentAndClearable) {
    setOption(112, 4);
    setOption(113, 1);
    clearOption(112);
    uint32_t value = 0, size = 4;
    EXPECT_NE(UTGetGlobalOption(112, &value, &size), 0);
    // Restores the full capacity, since a call may have rewritten it.
    size = 4;
    EXPECT_EQ(UTGetGlobalOption(113, &value, &size), 0);
    EXPECT_EQ(value, 1u);
    setOption(113, 7); // a second set replaces the value
    size = 4;
    UTGetGlobalOption(113, &value, &size);
    EXPECT_EQ(value, 7u);
    clearAllOptions();
    size = 4;
    EXPECT_NE(UTGetGlobalOption(113, &value, &size), 0);
}

TEST_F(GlobalOptions, ByteValuedOption) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // Six bytes, so the reported size must be the stored length, not a word's 4 or the buffer's
    // 16.
    setOptionBytes(200, bytes);
    uint8_t buffer[16] = {};
    uint32_t size = sizeof buffer;
    ASSERT_EQ(UTGetGlobalOption(200, buffer, &size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::memcmp(buffer, bytes, 6), 0);
}

TEST_F(GlobalOptions, NullArgumentsAreRefused) {
    // Set first, so that a refusal can only come from the null pointer, not from an unset option.
    setOption(112, 4);
    uint32_t size = 4, value = 0;
    EXPECT_NE(UTGetGlobalOption(112, nullptr, &size), 0);
    EXPECT_NE(UTGetGlobalOption(112, &value, nullptr), 0);
}

} // namespace
