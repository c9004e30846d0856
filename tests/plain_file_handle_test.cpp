// The handle for files that are not structured storages.
#include "host/streams/plain_file_handle.h"
#include "tests/storage_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "temp_path.h"

namespace {

using namespace sdc::host;

// A plain file answers the storage query with an error and leaves both wide functions null, so
// callers must check them before use.
TEST(PlainFileHandle, IsNotAStorageAndHasNoChildren) {
    const std::string path = testTempPath("plain-handle.bin");
    std::ofstream(path, std::ios::binary) << "0123456789";
    PlainFileHandle file(path);
    StreamHandle h = file.handle();
    EXPECT_NE(h->query(h, kHandleQueryIsStorage, 0), 0);
    EXPECT_EQ(h->seekWide, nullptr);
    EXPECT_EQ(h->tellWide, nullptr);

    StreamHandle child;
    EXPECT_NE(sdc::test::openChild(h, "StarCalcDocument", child), 0);
    EXPECT_EQ(child, nullptr);

    // Its bytes can still be read.
    ASSERT_EQ(h->seek(h, 2, -3), 0);
    // The file has ten bytes, so three back from the end is 10 - 3 = 7, and what is left to read
    // is the last three digits.
    EXPECT_EQ(sdc::test::tell(h), 7u);
    EXPECT_EQ(sdc::test::readAll(h), (std::vector<uint8_t>{'7', '8', '9'}));
    EXPECT_NE(h->close(h), 0) << "the host owns the file";
}

// The constructor throws, so there is no handle without a file behind it.
TEST(PlainFileHandle, MissingFileThrows) {
    EXPECT_THROW(PlainFileHandle("/nonexistent/file.sdc"), StorageError);
}

} // namespace
