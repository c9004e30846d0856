// Seeks at the limits on every kind of stream the host hands the filter: the
// in-memory storage, a stream recovered from a damaged file (which it
// serves), the compound file and the plain file. Each lands inside the stream
// or at its end, or fails and leaves the position where it was; no offset,
// however large, overflows (the sanitizer build checks that).
#include "calc/file_format.h"
#include "host/compound/ole2_storage.h"
#include "host/driver/document_file.h"
#include "host/streams/memory_storage.h"
#include "host/streams/plain_file_handle.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/ole2_layout.h"
#include "temp_path.h"
#include "tests/storage_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sdc::host;

constexpr uint32_t kSize = 5000;
constexpr uint32_t kStart = 400; // where every case begins

std::vector<uint8_t> streamBytes() {
    std::vector<uint8_t> bytes(kSize);
    for (uint32_t i = 0; i < kSize; ++i) bytes[i] = uint8_t(i * 7);
    return bytes;
}

// The same bytes as a document stream the salvage can find by its first
// bytes: an outer record that fills the stream, a first record inside it.
std::vector<uint8_t> documentStreamBytes() {
    std::vector<uint8_t> bytes = streamBytes();
    const auto put = [&](size_t at, uint16_t tag, uint32_t length) {
        bytes[at] = uint8_t(tag), bytes[at + 1] = uint8_t(tag >> 8);
        for (int i = 0; i < 4; ++i) bytes[at + 2 + i] = uint8_t(length >> (8 * i));
    };
    put(0, sdc::calc::kTagDocumentBody, kSize - sdc::calc::kRecordHeaderSize);
    put(sdc::calc::kRecordHeaderSize, sdc::calc::kTagSheetGroup, 100);
    return bytes;
}

// One stream to seek in, with whatever keeps it alive.
struct OpenStream {
    std::shared_ptr<void> keep;
    StreamHandle handle = nullptr;
};

struct StorageKind {
    const char* name;
    std::function<OpenStream()> open;
};

OpenStream childOf(std::shared_ptr<void> keep, StreamHandle parent, const std::string& name = "S") {
    OpenStream s{std::move(keep), nullptr};
    EXPECT_EQ(sdc::test::openChild(parent, name, s.handle), 0);
    return s;
}

const StorageKind kKinds[] = {
    {"memory",
     [] {
         auto storage = std::make_shared<MemoryStorage>(StreamMap{{"S", streamBytes()}});
         return childOf(storage, storage->handle());
     }},
    {"memory without the wide pair",
     [] {
         auto storage = std::make_shared<MemoryStorage>(StreamMap{{"S", streamBytes()}},
                                                        MemoryStorageOptions{.wideOperations = false});
         return childOf(storage, storage->handle());
     }},
    {"compound file",
     [] {
         const std::string path = testTempPath("seek-limits.sdc");
         sdc::fixtures::writeCompoundFile(path, {{"S", streamBytes()}});
         auto storage = std::make_shared<Ole2Storage>(path);
         return childOf(storage, storage->handle());
     }},
    {"stream recovered from a damaged file",
     [] {
         // A compound file whose directory is wiped: the salvage finds the
         // stream from its sectors and serves it from memory.
         const std::string path = testTempPath("seek-limits-damaged.sdc");
         sdc::fixtures::writeCompoundFile(path, {{sdc::calc::kStreamDocument, documentStreamBytes()}});
         std::vector<uint8_t> file;
         {
             std::ifstream in(path, std::ios::binary);
             file.assign(std::istreambuf_iterator<char>(in), {});
         }
         const sdc::fixtures::CompoundLayout layout = sdc::fixtures::compoundLayout(file);
         sdc::fixtures::wipeSectors(file, layout, layout.directory);
         std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
         auto document = std::make_shared<DocumentFile>(path, true, nullptr);
         EXPECT_NE(document->salvage(), nullptr);
         return childOf(document, document->handle(), sdc::calc::kStreamDocument);
     }},
    {"plain file",
     [] {
         const std::string path = testTempPath("seek-limits.bin");
         const std::vector<uint8_t> bytes = streamBytes();
         std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
         auto file = std::make_shared<PlainFileHandle>(path);
         return OpenStream{file, file->handle()};
     }},
};

struct Seek {
    int32_t whence;
    int64_t offset;
    bool ok;
    uint32_t position; // after the call
};

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min(), kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min(), kMax64 = std::numeric_limits<int64_t>::max();

// Through the narrow slot: offsets are 32-bit, an absolute one unsigned.
const Seek kNarrow[] = {
    {kSeekFromStart, kSize, true, kSize},
    {kSeekFromStart, -1, false, kStart}, // 4294967295
    {kSeekFromStart, kMin32, false, kStart},
    {kSeekFromHere, -int32_t(kStart), true, 0},
    {kSeekFromHere, -int32_t(kStart) - 1, false, kStart},
    {kSeekFromHere, kSize - kStart, true, kSize},
    {kSeekFromHere, kSize - kStart + 1, false, kStart},
    {kSeekFromHere, kMax32, false, kStart},
    {kSeekFromHere, kMin32, false, kStart},
    {kSeekFromEnd, 0, true, kSize},
    {kSeekFromEnd, -int32_t(kSize), true, 0},
    {kSeekFromEnd, -int32_t(kSize) - 1, false, kStart},
    {kSeekFromEnd, 1, false, kStart},
    {kSeekFromEnd, kMax32, false, kStart},
    {kSeekFromEnd, kMin32, false, kStart},
    {3, 0, false, kStart},
    {-1, 0, false, kStart},
};

// Through the wide slot: every 64-bit offset.
const Seek kWide[] = {
    {kSeekFromStart, kSize, true, kSize},
    {kSeekFromStart, -1, false, kStart},
    {kSeekFromStart, int64_t(1) << 32, false, kStart},
    {kSeekFromStart, kMax64, false, kStart},
    {kSeekFromStart, kMin64, false, kStart},
    {kSeekFromHere, -int64_t(kStart), true, 0},
    {kSeekFromHere, kMax64, false, kStart},
    {kSeekFromHere, kMin64, false, kStart},
    {kSeekFromHere, kMin64 + 1, false, kStart},
    {kSeekFromEnd, -int64_t(kSize), true, 0},
    {kSeekFromEnd, kMax64, false, kStart},
    {kSeekFromEnd, kMin64, false, kStart},
    {kSeekFromEnd, 1, false, kStart},
};

TEST(StreamSeekLimits, EveryStorageLandsInsideOrStaysPut) {
    for (const StorageKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        OpenStream s = kind.open();
        ASSERT_NE(s.handle, nullptr);
        StreamHandle h = s.handle;
        for (const Seek& c : kNarrow) {
            SCOPED_TRACE(testing::Message() << "narrow whence " << c.whence << " offset " << c.offset);
            ASSERT_EQ(h->seek(h, kSeekFromStart, kStart), 0);
            EXPECT_EQ(h->seek(h, c.whence, int32_t(c.offset)) == 0, c.ok);
            EXPECT_EQ(sdc::test::tell(h), c.position);
        }
        if (h->seekWide == nullptr) continue;
        for (const Seek& c : kWide) {
            SCOPED_TRACE(testing::Message() << "wide whence " << c.whence << " offset " << c.offset);
            ASSERT_EQ(h->seekWide(h, kSeekFromStart, kStart), 0);
            EXPECT_EQ(h->seekWide(h, c.whence, c.offset) == 0, c.ok);
            int64_t position = -1;
            ASSERT_EQ(h->tellWide(h, &position), 0);
            EXPECT_EQ(position, int64_t(c.position));
        }
        // After a seek to the end, a read succeeds with nothing.
        ASSERT_EQ(h->seek(h, kSeekFromEnd, 0), 0);
        uint8_t byte = 0;
        uint32_t got = 99;
        EXPECT_EQ(h->read(h, &byte, 1, &got), 0);
        EXPECT_EQ(got, 0u);
    }
}

} // namespace
