// Opening documents: refusals with their codes, what the host learns, the
// sheet index, the style list, and that nothing is left open afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "filter/filter_instance.h"
#include "filter_harness.h"
#include "host/services/host_control.h"
#include "host/streams/plain_file_handle.h"
#include "sdc/fixtures/document.h"
#include "storage/buffered_reader.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// The smallest document that opens with code 0: one sheet holding one number cell. Most refusal
// cases start from it and damage a single thing, so the code they get can be put down to that
// change.
fx::Document OneNumber() {
    fx::Document doc;
    doc.sheet("Sheet1").number(0, 0, 1);
    return doc;
}

struct OpenCase {
    const char* what;
    // A function rather than a ready map, so each case builds its streams only when the loop
    // reaches it, under its own trace label.
    std::function<host::StreamMap()> streams;
    int32_t code;
    // Kept apart from the code because the two do not go together: codes 9 and 11 leave the host's
    // file info all zero, while code 10 comes with it filled in.
    bool fileInfoFilled;
};

TEST(DocumentOpen, CodesAndWhatIsLeftBehind) {
    auto without = [](const char* name) {
        return [name] {
            auto s = OneNumber().streams();
            s.erase(name);
            return s;
        };
    };
    auto protectedBy = [](uint8_t flag) {
        return [flag] {
            fx::Document doc = OneNumber();
            doc.info.protection = flag;
            return doc.streams();
        };
    };
    const OpenCase cases[] = {
        {"a sound document", [] { return OneNumber().streams(); }, 0, true},
        {"no version list is fine", without(fx::kVersionStream), 0, true},
        {"no document stream", without(fx::kCalcStream), 9, false},
        {"no style stream", without(fx::kStyleStream), 9, false},
        {"no properties stream", without(fx::kInfoStream), 9, false},
        {"protected", protectedBy(1), 11, false},
        {"protected, any non-zero flag", protectedBy(0x80), 11, false},
        {"properties end before the flag",
         [] {
             auto s = OneNumber().streams();
             s[fx::kInfoStream].resize(10);
             return s;
         },
         9, false},
        {"properties end right before the flag",
         [] {
             auto s = OneNumber().streams();
             s[fx::kInfoStream].resize(19); // the head text, two bytes, and no flag
             return s;
         },
         9, false},
        {"properties end right after a protection flag of 0",
         [] {
             auto s = OneNumber().streams();
             s[fx::kInfoStream].resize(20);
             return s;
         },
         0, true},
        {"empty properties stream",
         [] {
             auto s = OneNumber().streams();
             s[fx::kInfoStream].clear();
             return s;
         },
         9, false},
        {"every table empty",
         [] {
             fx::Document doc;
             doc.sheet("A");
             doc.sheet("B");
             return doc.streams();
         },
         10, true},
        {"no sheets at all",
         [] {
             fx::Document doc;
             return doc.streams();
         },
         10, true},
        {"empty document stream",
         [] {
             auto s = OneNumber().streams();
             s[fx::kCalcStream].clear();
             return s;
         },
         10, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t blocksBefore = host::liveBlocks();
        host::MemoryStorage storage(c.streams());
        {
            std::string trace;
            host::TraceSink sink(trace);
            host::FilterSession session(Filter(), sink);
            EXPECT_EQ(session.open(storage.handle()), c.code);
            const FileInfo& info = session.fileInfo();
            if (c.fileInfoFilled) {
                EXPECT_EQ(info.fileType, 121u);
                EXPECT_EQ(info.characterSet, 0x30100u);
                EXPECT_STREQ(info.displayName, "StarOffice Calc");
            } else {
                const FileInfo zero{};
                EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
            }
            if (c.code != 0) {
                EXPECT_EQ(storage.childrenOpen(), 0u);  // released before the code came back
                FilterInstance* in = session.instance();
                EXPECT_EQ(in->session.doc.docReader, nullptr);
                EXPECT_EQ(in->session.doc.styleReader, nullptr);
                EXPECT_EQ(in->session.doc.infoReader, nullptr);
                EXPECT_EQ(in->session.doc.sheetIndex.handle, nullptr);
            }
            session.close();
            session.close();  // a second close releases nothing
        }
        EXPECT_EQ(storage.childrenOpen(), 0u);
        EXPECT_EQ(storage.misuses(), 0u);
        EXPECT_EQ(host::liveBlocks(), blocksBefore);
    }
}

TEST(DocumentOpen, AFileThatIsNotAStorageIsRefusedWithNothingOpen) {
    // A writable array, not a pointer to a literal, because mkstemp replaces the six X characters
    // in place.
    char path[] = "/tmp/sdc-plain-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "just text\n", 10), 10);
    close(fd);
    host::PlainFileHandle plain(path);
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    EXPECT_EQ(session.open(plain.handle()), 9);
    const FileInfo zero{};
    EXPECT_EQ(std::memcmp(&session.fileInfo(), &zero, sizeof zero), 0);
    // The sink has to be flushed before the string is read. The comparison is with the entire
    // trace, so the refusal must be the one thing logged.
    sink.flush();
    EXPECT_EQ(trace, "= VwStreamOpen 9\n");
    std::remove(path);
}

class OpenedDocument : public ::testing::Test {
protected:
    void Open(const host::StreamMap& streams, int32_t code = 0) {
        storage_ = std::make_unique<host::MemoryStorage>(streams);
        sink_ = std::make_unique<host::TraceSink>(trace_);
        session_ = std::make_unique<host::FilterSession>(Filter(), *sink_);
        ASSERT_EQ(session_->open(storage_->handle()), code);
    }
    calc::Session* in() const { return &session_->instance()->session; }
    std::vector<calc::SheetEntry> Index() const {
        return {in()->doc.sheetIndex.items, in()->doc.sheetIndex.items + in()->doc.sheetCount};
    }

    // Members are destroyed in reverse order, so the session goes first, then the sink and storage
    // it uses, and last the string the sink writes to. Keep this declaration order.
    std::string trace_;
    std::unique_ptr<host::MemoryStorage> storage_;
    std::unique_ptr<host::TraceSink> sink_;
    std::unique_ptr<host::FilterSession> session_;
};

TEST_F(OpenedDocument, StateAfterASuccessfulOpen) {
    Open(OneNumber().streams());
    EXPECT_EQ(ReaderTell(in()->doc.docReader), 0u);
    EXPECT_EQ(in()->save.sheetNumber, 0xFFFF);
    EXPECT_EQ(in()->save.streamPos, 0u);
    EXPECT_EQ(in()->save.cachedStyle, 0);
    EXPECT_EQ(in()->doc.summaryDone, 0);
    // The properties reader is gone after a successful open too, not just after a refusal. With no
    // style list either, the document stream is the one child still open, which is the count
    // checked below.
    EXPECT_EQ(in()->doc.infoReader, nullptr);
    EXPECT_EQ(in()->doc.styleReader, nullptr);  // the default style stream holds no list
    EXPECT_EQ(in()->doc.sheetIndex.capacity, 200u);
    EXPECT_EQ(in()->save.dataEnd, storage_->streams()[fx::kCalcStream].size());
    EXPECT_EQ(storage_->childrenOpen(), 1u);
}

TEST_F(OpenedDocument, SheetIndexKindsAndOffsets) {
    fx::Document doc;
    doc.sheet("empty");
    // The full sheet stands between two empty ones so that a kind carried over from one entry to
    // the next would show up.
    doc.sheet("full").number(0, 0, 1);
    doc.sheet("also empty");
    Open(doc.streams());
    auto index = Index();
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].kind, calc::kSheetEmpty);
    EXPECT_EQ(index[1].kind, calc::kSheetHasCells);
    EXPECT_EQ(index[2].kind, calc::kSheetEmpty);
    EXPECT_EQ(index[0].offset, 0u);  // before the body's header
    // Every later entry begins right after the SheetInfo that closed the one before.
    const auto& bytes = storage_->streams()[fx::kCalcStream];
    for (size_t i = 1; i < 3; ++i) {
        uint32_t at = index[i].offset;
        ASSERT_LT(at + 1, bytes.size());
        // Tags are stored low byte first: 0x22 then 0x42 reads as 0x4222, the record that groups a
        // sheet. The assertion above guards the second byte read here.
        EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, 0x4222) << i;
    }
}

TEST_F(OpenedDocument, ASheetInfoFollowedByOtherRecordsEndsNoSheet) {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1);
    doc.sheet("two").number(0, 0, 2);
    auto calc = doc.calc();
    for (auto& s : calc.sheets) s.grouped = false;  // SheetInfo then TableData: no group, no trailer
    // With this record after it, the first SheetInfo no longer closes its sheet. The walk runs on
    // into the second sheet's records, so both tables land in one entry that is closed at the end
    // of the stream.
    calc.sheets[0].afterInfo.push_back(fx::recordChunk(0x4226, fx::Bytes{1, 2}));
    auto streams = doc.streams();
    // The edits were made on the builder held in calc, so the stream that doc produced is replaced
    // by the one built from it.
    streams[fx::kCalcStream] = calc.build();
    Open(streams);
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(Index()[0].kind, calc::kSheetHasCells);
}

TEST_F(OpenedDocument, ATrailerAtTheEndStartsAnEmptyLastEntry) {
    fx::Document doc;
    doc.sheet("only").number(0, 0, 1).trailer();
    auto calc = doc.calc();
    calc.sheets[0].grouped = false;
    auto streams = doc.streams();
    streams[fx::kCalcStream] = calc.build();
    Open(streams);
    auto index = Index();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].kind, calc::kSheetHasCells);
    EXPECT_EQ(index[1].kind, calc::kSheetEmpty);
    const auto& bytes = storage_->streams()[fx::kCalcStream];
    // The second entry starts at the trailer record itself, whose bytes 0x43 0x42 read as 0x4243.
    // No table follows it, which is why the entry counts as empty.
    EXPECT_EQ(bytes[index[1].offset] | bytes[index[1].offset + 1] << 8, 0x4243);
}

TEST_F(OpenedDocument, AnEmptyTableBesideAFullOneStillHasCells) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    auto calc = doc.calc();
    // Puts a 0x4240 table record with no content ahead of the real one. The sheet has cells as
    // soon as one of its tables does, so the empty table must not settle the kind.
    calc.sheets[0].beforeTable.push_back(fx::recordChunk(0x4240, fx::Bytes{}));
    auto streams = doc.streams();
    streams[fx::kCalcStream] = calc.build();
    Open(streams);
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(Index()[0].kind, calc::kSheetHasCells);
}

TEST_F(OpenedDocument, TheIndexGrowsBy200) {
    fx::Document doc;
    // The first sheet's only cell holds the number 0, and it must still be reported as having
    // cells: the kind depends on a cell being there, not on its value.
    for (int i = 0; i < 450; ++i) doc.sheet("s" + std::to_string(i)).number(0, 0, i);
    Open(doc.streams());
    // Nothing follows the last SheetInfo, so the last sheet is closed by the
    // end of the walk; 449 closed entries needed two growths.
    EXPECT_EQ(in()->doc.sheetCount, 450);
    // The array starts at 200 entries and grows by a fixed step, 200 to 400 to 600, rather than by
    // doubling, which would have given 800.
    EXPECT_EQ(in()->doc.sheetIndex.capacity, 600u);
    for (const calc::SheetEntry& e : Index()) EXPECT_EQ(e.kind, calc::kSheetHasCells);
}

TEST_F(OpenedDocument, AFirstRecordThatIsNoBodyEndsTheWalk) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    auto streams = doc.streams();
    fx::ByteWriter w;
    fx::recordChunk(0x4221, fx::Bytes{0, 0})(w);
    // A reference into the map, so the insertion below changes the very stream that Open receives.
    // The sound body stays behind the stray record and is still not reached, hence code 10.
    auto& calc = streams[fx::kCalcStream];
    auto head = w.finish();
    calc.insert(calc.begin(), head.begin(), head.end());
    Open(streams, 10);  // only the stray record was walked
}

// Where the locator puts the list, relative to the end of the style body.
struct StyleListCase {
    const char* what;
    std::function<void(fx::StyleSheets&)> change;
    // Whether the style reader is kept after opening; it does not affect the result code, which is
    // 0 in every case.
    bool found;
};

TEST(StyleList, LocatedOnlyInsideTheStyleBody) {
    const StyleListCase cases[] = {
        {"a list in the header", [](fx::StyleSheets& s) { s.textItems({"x"}); }, true},
        {"a list in a record of its own",
         [](fx::StyleSheets& s) {
             s.textItems({"x"});
             s.listAt = fx::StyleSheets::ListAt::AfterHeader;
         },
         true},
        {"a list after the body",
         [](fx::StyleSheets& s) {
             s.textItems({"x"});
             s.listAt = fx::StyleSheets::ListAt::AfterBody;
         },
         false},
        {"locator at the body's end",
         [](fx::StyleSheets& s) {
             s.listAt = fx::StyleSheets::ListAt::Nowhere;
             s.locator.target = fx::kStyleBodyEndLabel;
         },
         false},
        {"locator one byte before the body's end",
         [](fx::StyleSheets& s) {
             s.listAt = fx::StyleSheets::ListAt::Nowhere;
             s.locator.target = fx::kStyleBodyEndLabel;
             s.locator.adjust = -1;
         },
         true},
        {"no header", [](fx::StyleSheets& s) { s.hasHeader = false; }, false},
        {"a header before any body",
         [](fx::StyleSheets& s) {
             s.textItems({"x"});
             s.hasBody = false;
         },
         false},
    };
    for (const StyleListCase& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Document doc = OneNumber();
        c.change(doc.styles);
        host::MemoryStorage storage(doc.streams());
        std::string trace;
        host::TraceSink sink(trace);
        host::FilterSession session(Filter(), sink);
        ASSERT_EQ(session.open(storage.handle()), 0);
        EXPECT_EQ(session.instance()->session.doc.styleReader != nullptr, c.found);
        EXPECT_EQ(storage.childrenOpen(), c.found ? 2u : 1u);
    }
}

}  // namespace
}  // namespace sdc::test
