// What reading a compound file holds in memory: every table sized from the
// file is bounded by what the file's size can hold before it is taken, a
// salvage reads a large file where it needs instead of whole, and all of it
// counts in the document's memory budget, given back when the file goes.
#include "host/compound/compound_file.h"
#include "host/compound/compound_salvage.h"
#include "host/compound/ole2_storage.h"
#include "host/driver/document_file.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/ole2_layout.h"
#include "storage_test_support.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fx = sdc::fixtures;
using sdc::host::CompoundFile;
using sdc::host::DocumentFile;
using sdc::host::MemoryBudget;
using sdc::host::MemoryLimitError;
using sdc::host::Ole2Storage;

constexpr uint64_t kMiB = 1 << 20;

void writeFile(const std::string& path, const fx::Bytes& bytes, uint64_t size = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    if (size) {
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0); // the rest a hole: nothing on disk
    }
    ::close(fd);
}

fx::StreamMap smallDocument() {
    fx::Document doc;
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    return doc.streams();
}

// A sound document in a sparse file of 256 MB whose header counts a sector
// of the sector table for nearly every sector of it (512 KB of them, 256 MB
// of table as the header has it); only the first covers a sector in use.
class HugeTable : public ::testing::Test {
protected:
    static constexpr uint64_t kSize = 256 * kMiB;
    void SetUp() override {
        fx::Bytes file = fx::compoundFileBytes(smallDocument());
        fx::countTableSectorsFor(file, kSize);
        writeFile(path, file, kSize);
    }
    void TearDown() override { std::remove(path.c_str()); }
    const std::string path = testTempPath("huge-table.sdc");
};

TEST_F(HugeTable, TheTableIsReadAsFarAsTheFileGoesAndCounted) {
    MemoryBudget budget;
    {
        Ole2Storage storage(path, &budget);
        // The table for 512 K sectors of the file: 2 MB, not the 256 MB the header counts.
        EXPECT_GT(budget.held(), 2 * kMiB);
        EXPECT_LT(budget.held(), 3 * kMiB);
        EXPECT_EQ(storage.readRootStreams(), smallDocument());
    }
    EXPECT_EQ(budget.held(), 0u);
    // Under a limit it passes, the file is refused before the memory is taken.
    MemoryBudget small(1 * kMiB);
    EXPECT_THROW(CompoundFile(path, &small), MemoryLimitError);
    EXPECT_EQ(small.held(), 0u);
}

TEST_F(HugeTable, ASalvageReadsWhatItNeeds) {
    // Never the whole file: its tables (a few bytes a sector) and the
    // streams it gives back. The list of the table leads to itself, so most
    // of the sectors the header counts are lost: the file is damaged.
    MemoryBudget budget(16 * kMiB);
    {
        const sdc::host::SalvagedFile salvaged = sdc::host::salvageCompoundFile(path, &budget);
        EXPECT_TRUE(salvaged.damaged());
        for (const auto& [name, bytes] : smallDocument()) {
            const sdc::host::RecoveredStream* got = salvaged.find(name);
            if (name == "VersionList" && !got) continue;
            ASSERT_NE(got, nullptr) << name;
            EXPECT_EQ(got->bytes, bytes) << name;
        }
        EXPECT_GT(budget.held(), 0u);
    }
    EXPECT_EQ(budget.held(), 0u);
    MemoryBudget small(1 * kMiB);
    EXPECT_THROW(sdc::host::salvageCompoundFile(path, &small), MemoryLimitError);
    EXPECT_EQ(small.held(), 0u);
}

// What a document file holds counts while it is open, with salvage too,
// and is given back with it.
TEST(CompoundMemory, WhatADocumentFileHoldsIsGivenBack) {
    const std::string path = testTempPath("memory-held.sdc");
    fx::Bytes file = fx::compoundFileBytes(smallDocument());
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "with its directory wiped" : "sound");
        if (damaged) fx::wipeSectors(file, fx::compoundLayout(file), fx::compoundLayout(file).directory);
        writeFile(path, file);
        for (bool salvage : {false, true}) {
            if (damaged && !salvage) continue;
            MemoryBudget budget;
            {
                DocumentFile document(path, salvage, &budget);
                EXPECT_GT(budget.held(), 0u);
                StreamHandle child = nullptr;
                ASSERT_EQ(sdc::test::openChild(document.handle(), "SfxStyleSheets", child), 0);
                child->close(child);
                document.rethrowFailure();
            }
            EXPECT_EQ(budget.held(), 0u);
        }
    }
    std::remove(path.c_str());
}

// A child whose runs of sectors pass the limit cannot be opened: the filter
// sees it missing, and the host learns why afterwards. Children kept open
// keep their runs.
TEST(CompoundMemory, AChildPastTheLimitFailsWithTheLimitNamed) {
    const std::string path = testTempPath("memory-child.sdc");
    writeFile(path, fx::compoundFileBytes(smallDocument()));
    MemoryBudget probe;
    uint64_t opened = 0;
    {
        Ole2Storage storage(path, &probe);
        opened = probe.held();
    }
    MemoryBudget budget(opened + 4096);
    Ole2Storage storage(path, &budget);
    int failed = -1;
    for (int i = 0; i < 100 && failed < 0; ++i) {
        StreamHandle child = nullptr;
        if (sdc::test::openChild(storage.handle(), "StarCalcDocument", child) != 0) failed = i;
    }
    EXPECT_GT(failed, 0);
    EXPECT_THROW(storage.rethrowFailure(), MemoryLimitError);
    std::remove(path.c_str());
}

} // namespace
