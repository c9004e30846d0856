// OLE2 handles over the real sample documents (read in place, never copied),
// and the errors a user sees for files that cannot be opened.
#include "host/driver/document_file.h"
#include "host/compound/ole2_storage.h"
#include "tests/storage_test_support.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include "sample_files.h"
#include "temp_path.h"

namespace {

using namespace sdc::host;
using sdc::test::openChild;
using sdc::test::readAll;
using sdc::test::tell;

// The bare name is what the skip check takes; kNimp below is the path the tests open.
const std::string kNimpName = "nimp-calc31.sdc";
const std::string kNimp = sample_files::Path(kNimpName);

std::string tempPath(const std::string& name) {
    return testTempPath(name);
}

// Each stream is measured by seeking to its end and asking the position, then read from the start,
// and the two lengths must agree. The sample is opened where it lies, so nothing here may write to
// it.
TEST(Ole2Storage, EverySampleOpensWithTheDocumentStreams) {
    const char* const names[] = {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc",
                                 "example-calc52.sdc"};
    SKIP_WITHOUT_SAMPLES(names);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Ole2Storage storage(sample_files::Path(name));
        StreamHandle doc = storage.handle();
        EXPECT_EQ(doc->query(doc, kHandleQueryIsStorage, 0), 0);
        // This list hides the outer one of the same name: from here to the end of the loop body,
        // names means the root's children, not the sample files.
        const auto names = storage.rootChildNames();
        for (const char* stream : {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo"}) {
            EXPECT_NE(std::find(names.begin(), names.end(), stream), names.end()) << stream;
            StreamHandle child;
            ASSERT_EQ(openChild(doc, stream, child), 0) << stream;
            // A query answers 0 for yes. The document handle refuses this same question, so it
            // tells a child stream from the storage that holds it.
            EXPECT_EQ(child->query(child, kHandleQueryWideOk, 0), 0);
            ASSERT_NE(child->seekWide, nullptr);
            ASSERT_NE(child->tellWide, nullptr);
            // The whole stream reads back as long as the end position says.
            ASSERT_EQ(child->seek(child, 2, 0), 0);
            // With the position at the end, tell gives the stream's length, so the handle has to
            // be taken back to 0 before the bytes are read.
            const uint32_t size = tell(child);
            EXPECT_GT(size, 0u);
            ASSERT_EQ(child->seek(child, 0, 0), 0);
            EXPECT_EQ(readAll(child, 333).size(), size);
            EXPECT_EQ(child->close(child), 0);
        }
        // Each child was closed at the end of its turn, so the count has to be back at zero while
        // the storage itself is still open.
        EXPECT_EQ(storage.childrenOpen(), 0u);
    }
}

// One child handle is used all through, so every step starts from the position the step before it
// left behind.
TEST(Ole2Storage, StreamContentAndPositioning) {
    SKIP_WITHOUT_SAMPLES(kNimpName);
    // nimp-calc31.sdc: StarCalcDocument is 1315 bytes and starts with the
    // document body record, tag 0x422D, length 1309.
    Ole2Storage storage(kNimp);
    StreamHandle child;
    ASSERT_EQ(openChild(storage.handle(), "StarCalcDocument", child), 0);
    // Six bytes are the record's head: two of tag and four of length, lowest byte first. The
    // record fills the stream: 6 + 1309 = 1315.
    uint8_t header[6];
    uint32_t got = 0;
    ASSERT_EQ(child->read(child, header, 6, &got), 0);
    ASSERT_EQ(got, 6u);
    // The shift binds tighter than the or, so this is 0x2D | (0x42 << 8) = 0x422D.
    EXPECT_EQ(header[0] | header[1] << 8, 0x422D);
    EXPECT_EQ(header[2] | header[3] << 8 | header[4] << 16 | header[5] << 24, 1309);

    // The head read above left the position at 6, so the stream is rewound first; without that,
    // readAll would miss six bytes and the size check below would fail.
    const std::vector<uint8_t> all = [&] {
        child->seek(child, 0, 0);
        return readAll(child);
    }();
    ASSERT_EQ(all.size(), 1315u);

    // Whence 0 counts from the start and 2 from the end: {2, -15} gives 1315 - 15 = 1300. The end
    // itself, 1315, is a valid position, but 1316 is refused. The rows depend on their order,
    // since a refused seek must leave the position where the last good row put it: the three
    // refused rows all expect the 1315 set by {2, 0}.
    struct Seek {
        int32_t whence, offset;
        bool ok;
        uint32_t position;
    } seeks[] = {
        {0, 340, true, 340}, {2, -15, true, 1300}, {2, 0, true, 1315}, {0, 1316, false, 1315},
        {0, -1, false, 1315}, {2, -1316, false, 1315}, {0, 0, true, 0},
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(testing::Message() << "whence " << s.whence << " offset " << s.offset);
        // The row's ok is compared with whether seek returned 0, so a bad seek that succeeds fails
        // the test just as a good one that is refused does.
        EXPECT_EQ(child->seek(child, s.whence, s.offset) == 0, s.ok);
        EXPECT_EQ(tell(child), s.position);
    }
    ASSERT_EQ(child->seek(child, 0, 340), 0);
    uint8_t byte = 0;
    ASSERT_EQ(child->read(child, &byte, 1, &got), 0);
    // A single byte read after a seek must be the one at that index of the whole stream, which
    // shows that seek moves the reading and not just the number tell reports.
    EXPECT_EQ(byte, all[340]);

    // Starting at -1 makes sure the 1000 checked below was written by tellWide.
    int64_t wide = -1;
    ASSERT_EQ(child->seekWide(child, 0, 1000), 0);
    ASSERT_EQ(child->tellWide(child, &wide), 0);
    EXPECT_EQ(wide, 1000);
    // The wide and the narrow calls share one position: a move made by seekWide is seen by tell.
    EXPECT_EQ(tell(child), 1000u);
    EXPECT_NE(child->seekWide(child, 0, -1), 0);

    ASSERT_EQ(child->seek(child, 2, 0), 0);
    // The count starts at a value the read cannot give, so the 0 checked below must have been
    // stored by the call.
    got = 99;
    ASSERT_EQ(child->read(child, &byte, 1, &got), 0);
    EXPECT_EQ(got, 0u) << "a read at the end succeeds with nothing";
    child->close(child);
}

// Names are matched whole against the root's own children. A path through the root entry, a
// leading or trailing slash and the empty name are all refused, though some of them contain the
// name of a stream that exists.
TEST(Ole2Storage, OnlyDirectChildNamesOpen) {
    SKIP_WITHOUT_SAMPLES(kNimpName);
    Ole2Storage storage(kNimp);
    for (const char* name : {"Root Entry/StarCalcDocument", "/StarCalcDocument", "StarCalcDocument/", "",
                             "NoSuchStream", "VersionList"}) {
        SCOPED_TRACE(name);
        StreamHandle child;
        EXPECT_NE(openChild(storage.handle(), name, child), 0);
        // The handle is not initialised above, so a null here was written during the failed
        // opening: callers can test the handle and not only the code.
        EXPECT_EQ(child, nullptr);
    }
    // The spec names a stream that does open with the right request, so the request number 3 is
    // what the refusal below is about.
    ChildStreamSpec spec = sdc::test::childSpec(storage.handle(), "StarCalcDocument");
    StreamHandle child = nullptr;
    EXPECT_NE(storage.handle()->openChild(&child, 3, &spec, kOpenChildFlag), 0) << "unknown request";
    // This counts openings that succeeded, where childrenOpen counts those not yet closed; none of
    // the refused attempts above may add to it.
    EXPECT_EQ(storage.childrenOpened(), 0u);
}

// The handle's stream functions are there to be called but answer with an error, so code that
// takes the storage for a stream gets a failure code and not a call through null.
TEST(Ole2Storage, DocumentHandleRefusesStreamOperations) {
    SKIP_WITHOUT_SAMPLES(kNimpName);
    Ole2Storage storage(kNimp);
    StreamHandle doc = storage.handle();
    uint8_t byte;
    uint32_t got = 0, position = 0;
    EXPECT_NE(doc->read(doc, &byte, 1, &got), 0);
    EXPECT_NE(doc->seek(doc, 0, 0), 0);
    EXPECT_NE(doc->tell(doc, &position), 0);
    EXPECT_NE(doc->query(doc, kHandleQueryWideOk, 0), 0);
}

// Two handles on the same stream each keep a position of their own. The first goes to 2 and reads
// four bytes, ending at 6; the second reads four from the start and ends at 4.
TEST(Ole2Storage, SeveralChildrenOfOneFileReadIndependently) {
    SKIP_WITHOUT_SAMPLES(kNimpName);
    Ole2Storage storage(kNimp);
    StreamHandle a, b;
    ASSERT_EQ(openChild(storage.handle(), "StarCalcDocument", a), 0);
    ASSERT_EQ(openChild(storage.handle(), "StarCalcDocument", b), 0);
    uint8_t x[4], y[4];
    uint32_t got;
    a->seek(a, 0, 2);
    a->read(a, x, 4, &got);
    b->read(b, y, 4, &got);
    EXPECT_EQ(tell(a), 6u);
    EXPECT_EQ(tell(b), 4u);
    // 0x2D is the stream's first byte, the low half of tag 0x422D, so the seek on the other handle
    // did not move this one.
    EXPECT_EQ(y[0], 0x2D);
    EXPECT_EQ(storage.childrenOpen(), 2u);
    a->close(a);
    // The call goes through a handle already closed, so the handle's memory has to stay valid
    // after close, at least as long as the storage lives.
    EXPECT_NE(a->close(a), 0) << "a second close is refused";
    b->close(b);
    // The refused second close must not be counted: two openings and two good closes bring the
    // number from 2 to 0.
    EXPECT_EQ(storage.childrenOpen(), 0u);
}

// Each kind of failure is checked with its exact message. A path that goes on below a regular file
// counts as not found, and an empty file gets the same answer as one with other content.
TEST(Ole2Storage, OpeningErrorsSayWhatIsWrong) {
    const std::string text = tempPath("plain.txt");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the storage opens it.
    std::ofstream(text) << "hello, not a compound file\n";
    const std::string empty = tempPath("empty.sdc");
    // The braces matter: with parentheses this would declare a variable called empty instead of
    // creating the file.
    std::ofstream{empty};
    struct Case {
        std::string path;
        StorageError::Kind kind;
        const char* message;
    } cases[] = {
        {testing::TempDir() + "/no-such-file.sdc", StorageError::Kind::NotFound, "no such file"},
        {text + "/inner", StorageError::Kind::NotFound, "no such file"},
        {testing::TempDir(), StorageError::Kind::IsDirectory, "is a directory"},
        {"/dev/null", StorageError::Kind::NotRegularFile, "not a regular file"},
        {text, StorageError::Kind::NotStructuredStorage, "not an OLE2 compound file"},
        {empty, StorageError::Kind::NotStructuredStorage, "not an OLE2 compound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            Ole2Storage storage(c.path);
            // Reached only when the constructor did not throw; without it a file wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "opened";
        } catch (const StorageError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Only a file that can be read but is no compound file gets the plain handle. A missing file or a
// directory still throws, so a wrong path is not taken for a document of another format.
TEST(DocumentFile, FallsBackToAPlainHandleOnlyForNonStorages) {
    const std::string text = tempPath("plain2.txt");
    std::ofstream(text) << "plain";
    DocumentFile plain(text);
    EXPECT_FALSE(plain.isStructuredStorage());
    EXPECT_NE(plain.handle()->query(plain.handle(), kHandleQueryIsStorage, 0), 0);

    const std::string written = tempPath("written.sdc");
    // The compound file is built by the fixtures, so this test runs without the sample documents.
    sdc::fixtures::writeCompoundFile(written, sdc::fixtures::exampleDocument().streams());
    DocumentFile real(written);
    EXPECT_TRUE(real.isStructuredStorage());
    EXPECT_EQ(real.handle()->query(real.handle(), kHandleQueryIsStorage, 0), 0);

    EXPECT_THROW(DocumentFile(testing::TempDir() + "/missing.sdc"), StorageError);
    // Braces again: with parentheses this statement would be read as a declaration and construct
    // nothing.
    EXPECT_THROW(DocumentFile{testing::TempDir()}, StorageError);
}

} // namespace

namespace {

// The streams can be read in two ways, all at once into a map or one by one through child handles,
// and both must give the same bytes.
TEST(Ole2Storage, RootStreamsReadWholeMatchTheChildHandles) {
    SKIP_WITHOUT_SAMPLES(kNimpName);
    sdc::host::Ole2Storage storage(kNimp);
    const auto streams = storage.readRootStreams();
    ASSERT_EQ(streams.count("StarCalcDocument"), 1u);
    EXPECT_EQ(streams.at("StarCalcDocument").size(), 1315u);
    for (const auto& [name, bytes] : streams) {
        SCOPED_TRACE(name);
        StreamHandle child;
        // Each key of the map is used as it stands to open a child, so the map's names must be
        // ones that openChild accepts.
        ASSERT_EQ(openChild(storage.handle(), name, child), 0);
        EXPECT_EQ(readAll(child), bytes);
        child->close(child);
    }
}

} // namespace
