// Damaged documents: small files whose lengths, counts and positions do not
// add up, one table per kind of damage. Every one must end quickly, with the
// trace given here: what was read before the damage stands, nothing is read
// twice, nothing is invented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// ---- expected lines ---------------------------------------------------------

std::string Chars(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += "OutChar " + std::to_string(c) + "\n";
    return out;
}

// A cell closed with nothing in it.
const std::string kEmptyCell = "OutSpecialChar 13\nOutBreak 4 0\n";

// The end of the last sheet's data, then the end of the document.
const std::string kEnd = "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n";

std::string Property(int id, const std::string& text) {
    return "OutTagBegin 0xA0010004 " + std::to_string(id) + " *" + std::to_string(id) + "\n" + Chars(text) +
           "OutTagEnd 0xA0010004 -1\n";
}

// The column list and table size that end a sheet start.
std::string Columns(int columns, int rows) {
    std::string out = "OutColumnListBegin\n";
    for (int j = 0; j < columns; ++j) {
        std::string label(1, char('A' + j));
        out += "OutColumnLabel \"" + label + "\" 196864 1\nOutColumnSetting 1285 " + std::to_string(j + 1) +
               " 2\nOutSetAttribute 79 1 0 0\n";
    }
    return out + "OutColumnListEnd\nOutTableInfo 12 " + std::to_string(rows) + " 1\n= VwStreamSection 0\n";
}

// ---- building damaged streams ---------------------------------------------

size_t Find(const fx::Bytes& stream, const fx::Bytes& pattern) {
    auto it = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, stream.end()) << "pattern not in the stream";
    return size_t(it - stream.begin());
}

fx::Bytes Le64(double v) {
    fx::Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// The calc stream of d with its first sheet's column blocks replaced.
fx::StreamMap WithBlocks(const fx::Document& d, std::vector<fx::ColumnBlock> blocks) {
    fx::StreamMap m = d.streams();
    fx::CalcDocument c = d.calc();
    c.sheets[0].blocks = std::move(blocks);
    m[fx::kCalcStream] = c.build();
    return m;
}

fx::ColumnBlock Block(uint8_t column, std::vector<fx::Entry> entries) {
    fx::ColumnBlock b;
    b.column = column;
    b.cells.entries = std::move(entries);
    return b;
}

fx::EditObject StyleText() {
    fx::EditObject o;
    o.paragraphs.push_back(fx::para("\xFF", fx::kStyleTextItem));
    return o;
}

fx::EditObject Keyed(uint16_t key) {
    fx::EditObject o;
    o.paragraphs.push_back(fx::para("\xFF", key));
    return o;
}

struct Case {
    const char* what;
    fx::StreamMap streams;
    std::string cells;         // the trace after the first sheet start
    std::string sheetStart{};  // when set: the first sheet start, summary left out
};

// The first sheet start without the summary: what lies between the sheet
// name and the date base is cut out.
std::string StartWithoutSummary(const std::string& trace) {
    std::string start = FirstSection(trace);
    size_t base = start.find("OutSetAttribute 84 2415019 0 0\n");
    if (base == std::string::npos) return start;
    size_t name = start.find("OutSectionName");
    size_t from = name == std::string::npos ? start.find('\n') + 1 : start.find('\n', name) + 1;
    return start.substr(0, from) + start.substr(base + std::strlen(kDateBaseAndFormats));
}

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string trace = Trace(c.streams);
        EXPECT_EQ(AfterFirstSection(trace), c.cells) << c.what << "\n" << trace;
        if (!c.sheetStart.empty()) {
            EXPECT_EQ(StartWithoutSummary(trace), c.sheetStart) << c.what << "\n" << trace;
        }
    }
}

const std::string kNamed = "OutSectionType 1 0 0\nOutSectionName \"S\"\n";
const std::string kUnnamed = "OutSectionType 1 0 0\n";
std::string NamedStart(const std::string& name) { return kUnnamed + "OutSectionName \"" + name + "\"\n"; }

// ---- lengths that wrap: no reader ever moves back ---------------------------

TEST(DamagedDocuments, LengthsThatWrapNeverMoveBack) {
    std::vector<Case> cases;
    {
        // Ahead of the sheets: the skip lands beyond every stream, so no sheet
        // with cells is found.
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        d.prologue.push_back(fx::recordChunk(0x4299, fx::Bytes{}, 0xFFFFFFF0u));
        const std::string trace = Trace(d.streams());
        EXPECT_EQ(trace, "= VwStreamOpen 10\n");
    }
    {
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        d.epilogue.push_back(fx::recordChunk(0x4299, fx::Bytes{}, 0xFFFFFFF0u));
        cases.push_back({"a record after the last sheet", d.streams(), Num(1) + kEnd, kNamed + Columns(1, 1)});
    }
    {
        // The block end lies beyond the stream: the block takes every record
        // after it, the sheet's name included.
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        fx::ColumnBlock b = Block(0, {fx::Entry::num(0, 1)});
        b.length = 0xFFFFFFFFu;
        cases.push_back({"block length", WithBlocks(d, {b}), Num(1) + kEnd, kUnnamed + Columns(1, 1)});
    }
    {
        // Past the formula's end lies the end of the data: the entries after
        // it are not reached.
        fx::Document d;
        d.sheet("S").formulaNumber(0, 0, 2).number(0, 1, 1);
        fx::ColumnBlock b = Block(0, {fx::Entry::formulaNumber(0, 2), fx::Entry::num(1, 1)});
        b.cells.formulaTable = std::vector<uint32_t>{0xFFFFFFF0u};
        cases.push_back({"formula length", WithBlocks(d, {b}), Num(2) + kEnd, kUnnamed + Columns(1, 1)});
    }
    {
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        fx::Entry edit = fx::Entry::editText(0, {"ab"});
        edit.editLength = 0xFFFFFFFFu;
        cases.push_back({"edit object length", WithBlocks(d, {Block(0, {edit, fx::Entry::num(1, 1)})}),
                         Text("ab") + kEnd, kUnnamed + Columns(1, 1)});
    }
    Check(cases);
}

// ---- a stream that ends inside a TableData record ---------------------------

TEST(DamagedDocuments, StreamEndingInsideTableData) {
    // Column 0: 1 at row 0, "abc" at row 1; column 1: 2 at row 0.
    fx::Document d;
    d.sheet("S").number(0, 0, 1).text(0, 1, "abc").number(1, 0, 2);
    const fx::Bytes whole = d.calc().build();
    const size_t text = Find(whole, fx::bytesOf("abc"));
    const size_t two = Find(whole, Le64(2));
    // Column 1's block: column number, cell list header, count, entry header.
    const size_t secondBlock = two - 4 - 2 - 6 - 1;

    struct Cut {
        const char* what;
        size_t at;
        std::string cells;
        int rows;
    };
    // The block length table follows the TableData record, so a stream that
    // ends inside the record has lost it: every block length reads as all
    // ones, the first block runs to the end of the stream, and what follows
    // its cell list is passed over as records. Only column 0 is decoded.
    const std::string column0 = Num(1) + Text("abc");
    const Cut cuts[] = {
        {"inside a text: the bytes present", text + 2, Num(1) + Text("ab") + kEnd, 2},
        {"before a text's length", text - 2, Num(1) + kEnd, 2},
        {"inside the first entry's number", Find(whole, Le64(1)) + 7, kEnd, 1},
        {"before the second column's number", secondBlock, column0 + kEnd, 2},
        {"before the second block's first record", secondBlock + 1, column0 + kEnd, 2},
        {"inside a record header", secondBlock + 4, column0 + kEnd, 2},
        {"inside the second column's number", two + 3, column0 + kEnd, 2},
        {"right after the second column's number", two + 8, column0 + kEnd, 2},
    };
    std::vector<Case> cases;
    for (const Cut& cut : cuts) {
        fx::StreamMap m = d.streams();
        m[fx::kCalcStream] = fx::truncated(whole, cut.at);
        // The measuring walk stops at the same place, before the sheet's name;
        // a column counts once its cell list is read whole.
        cases.push_back({cut.what, m, cut.cells, kUnnamed + Columns(1, cut.rows)});
    }
    Check(cases);
}

// A record of tag 0xFFFF inside a block ends the TableData walk right there;
// the cell walk goes on with the records after its header.
TEST(DamagedDocuments, EndTagInsideTableData) {
    fx::Document d;
    d.sheet("S").number(0, 0, 1);
    fx::ColumnBlock b = Block(0, {fx::Entry::num(0, 1)});
    b.before.push_back(fx::recordChunk(0xFFFF, fx::Bytes{}));
    // Nothing of the block was read: the sheet is skipped whole at its end.
    Check({{"before the cell list", WithBlocks(d, {b}), Skip(1) + kEnd, kNamed + Columns(1, 1)}});
}

// A stored record of tag 0xFFFF ends the walks of open, sheet start and
// cell reading alike, at document level and in the style stream.
TEST(DamagedDocuments, EndTagBetweenRecords) {
    std::vector<Case> cases;
    {
        fx::Document d;
        d.sheet("S").number(0, 0, 1).sheet().afterInfo.push_back(fx::recordChunk(0xFFFF, fx::Bytes{}));
        d.sheet("T").number(0, 0, 2);
        cases.push_back({"between two sheets: the second is never reached", d.streams(), Num(1) + kEnd,
                         kNamed + Columns(1, 1)});
    }
    {
        fx::Document d;
        d.sheet("S").edit(0, 0, StyleText()).number(0, 1, 1);
        d.styles.textItems({"first"});
        d.styles.before.push_back(fx::recordChunk(0xFFFF, fx::Bytes{}));
        cases.push_back({"ahead of the style list: no style list", d.streams(), Skip(1) + Num(1) + kEnd,
                         kNamed + Columns(1, 2)});
    }
    Check(cases);
}

// ---- units whose lengths are too small or do not fit ------------------------

TEST(DamagedDocuments, LengthsTooSmallForTheirContent) {
    std::vector<Case> cases;
    {
        // F = 0: the entry ends where its reads ended, for both walks.
        fx::Document d;
        d.sheet("S").formulaNumber(0, 0, 2).number(0, 1, 1);
        fx::ColumnBlock b = Block(0, {fx::Entry::formulaNumber(0, 2), fx::Entry::num(1, 1)});
        b.cells.formulaTable = std::vector<uint32_t>{0};
        cases.push_back({"formula length 0, number result", WithBlocks(d, {b}), Num(2) + Num(1) + kEnd,
                         kNamed + Columns(1, 2)});
    }
    {
        fx::Document d;
        d.sheet("S").formulaText(0, 0, "res").number(0, 1, 1);
        fx::ColumnBlock b = Block(0, {fx::Entry::formulaText(0, "res"), fx::Entry::num(1, 1)});
        b.cells.formulaTable = std::vector<uint32_t>{3};
        cases.push_back({"formula length 3, text result", WithBlocks(d, {b}), Text("res") + Num(1) + kEnd,
                         kNamed + Columns(1, 2)});
    }
    {
        // More paragraphs than the object holds: the ones that fit.
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        fx::EditObject o;
        o.paragraphs.push_back(fx::para("ab"));
        o.paragraphCount = 3;
        cases.push_back({"paragraph count", WithBlocks(d, {Block(0, {fx::Entry::editOf(0, o), fx::Entry::num(1, 1)})}),
                         Text("ab") + Num(1) + kEnd, kNamed + Columns(1, 2)});
    }
    {
        // A text that would run past the object: no paragraph, an empty cell
        // that takes no row.
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        fx::EditObject o;
        o.paragraphs.push_back(fx::para("ab"));
        o.paragraphs[0].textLength = 200;
        cases.push_back({"paragraph text length",
                         WithBlocks(d, {Block(0, {fx::Entry::editOf(0, o), fx::Entry::num(1, 1)})}),
                         kEmptyCell + Skip(1) + Num(1) + kEnd, kNamed + Columns(1, 2)});
    }
    Check(cases);
}

// ---- skips that would be negative ---------------------------------------------

TEST(DamagedDocuments, RowsOutOfOrderSkipNothing) {
    fx::Document d;
    d.sheet("S").number(0, 5, 1).number(1, 0, 3);
    // Row 2 after row 5 lands on row 6; the column is then longer than the
    // sheet, and the next column starts without a skip.
    auto streams = WithBlocks(d, {Block(0, {fx::Entry::num(5, 1), fx::Entry::num(2, 2)}),
                                  Block(1, {fx::Entry::num(0, 3)})});
    Check({{"rows 5, 2 in column 0", streams, Skip(5) + Num(1) + Num(2) + Num(3) + kEnd, kNamed + Columns(2, 6)}});
}

// ---- item lists and style lookups ---------------------------------------------

TEST(DamagedDocuments, StyleListSearchesEnd) {
    auto withStyles = [](auto configure) {
        fx::Document d;
        d.sheet("S").edit(0, 0, StyleText()).number(0, 1, 1);
        configure(d.styles);
        return d.streams();
    };
    std::vector<Case> cases;
    cases.push_back({"sound list", withStyles([](fx::StyleSheets& s) {
                         s.style(4007, {fx::styleItem("n", "v")});
                         s.textItems({"first"});
                     }),
                     Text("first") + Num(1) + kEnd});
    cases.push_back({"an entry that points back", withStyles([](fx::StyleSheets& s) {
                         s.style(4007, {fx::styleItem("n", "v")});
                         s.textItems({"first"});
                         s.styles.entries[0].m = 0;
                     }),
                     Skip(1) + Num(1) + kEnd});
    cases.push_back({"an entry that points at itself", withStyles([](fx::StyleSheets& s) {
                         s.style(4007, {fx::styleItem("n", "v")});
                         s.textItems({"first"});
                         s.styles.entries[0].next = fx::kStyleListLabel;
                     }),
                     Skip(1) + Num(1) + kEnd});
    cases.push_back({"a key the list lacks", withStyles([](fx::StyleSheets& s) {
                         s.style(4007, {fx::styleItem("n", "v")});
                     }),
                     Skip(1) + Num(1) + kEnd});
    cases.push_back({"a chain beyond the stream", withStyles([](fx::StyleSheets& s) {
                         s.style(4007, {fx::styleItem("n", "v")});
                         s.styles.entries[0].m = 0xFFFFFF00u;
                     }),
                     Skip(1) + Num(1) + kEnd});
    Check(cases);
}

TEST(DamagedDocuments, EmbeddedItemListsEnd) {
    auto embedded = [](bool pointBack) {
        fx::Document d;
        fx::EditObject o;
        o.poolFlag = 1;
        o.locator = fx::ItemListLocator("embedded");
        o.writeParagraphs = false;
        d.sheet("S").edit(0, 0, o);
        fx::ItemEntry passed(3994);
        if (pointBack) passed.m = 0;
        fx::ItemList list("embedded", {passed, fx::ItemEntry(fx::kStyleTextItem)});
        d.epilogue.push_back(fx::recordChunk(0x4299, fx::Chunks{fx::itemListChunk(list)}));
        d.styles.textItems({"found"});
        return d.streams();
    };
    // Nothing moved in the damaged sheet, so its end skips the sheet whole.
    Check({{"sound list", embedded(false), Text("found") + kEnd},
           {"an entry that points back", embedded(true), Skip(1) + kEnd}});
}

// A run of lookups with one key reads that entry's items in turn and stops
// at its last; a search that failed in between starts the run again.
TEST(DamagedDocuments, StyleLookupRunsStayInTheirEntry) {
    std::vector<Case> cases;
    {
        fx::Document d;
        d.sheet("S").edit(0, 0, StyleText()).edit(0, 1, StyleText()).edit(0, 2, StyleText()).number(0, 3, 1);
        d.styles.textItems({"first", "second"});
        cases.push_back({"three lookups, two items", d.streams(), Text("first") + Text("second") + Skip(1) + Num(1) + kEnd});
    }
    {
        fx::Document d;
        d.sheet("S").edit(0, 0, StyleText()).edit(0, 1, Keyed(4007)).edit(0, 2, StyleText());
        d.styles.textItems({"first", "second"});
        cases.push_back({"a failed search in between", d.streams(), Text("first") + Skip(1) + Text("first") + kEnd});
    }
    Check(cases);
}

// Restored save data names the entry of an earlier lookup while the style
// reader has moved on to another entry: the lookup searches again instead of
// reading the other entry's items.
TEST(DamagedDocuments, RestoredCachedStyleSearchesAgain) {
    fx::Document d;
    d.sheet("First").edit(0, 0, StyleText());
    d.sheet("Second").edit(0, 0, StyleText()).edit(0, 1, Keyed(4007));
    d.styles.textItems({"first", "second", "third"});
    d.styles.style(4007, {fx::styleItem("name", "of another entry"), fx::styleItem("name", "of another entry")});
    host::MemoryStorage storage(d.streams());
    std::string trace;
    {
        host::TraceSink sink(trace);
        host::FilterSession session(Filter(), sink);
        ASSERT_EQ(session.open(storage.handle()), 0);
        ASSERT_EQ(session.section(), 0);
        session.read();  // first sheet: "first", then its end
        ASSERT_TRUE(session.lastCall().sheetEnd);
        session.tell();
        const SaveData saved = session.getData();
        ASSERT_EQ(saved.cachedStyle, fx::kStyleTextItem);
        ASSERT_EQ(session.section(), 0);
        session.read();  // second sheet: "second", then the lookup of 4007
        ASSERT_TRUE(session.lastCall().documentEnd);
        sink.flush();
        trace.clear();
        session.setData(saved);
        session.seek();
        ASSERT_EQ(session.section(), 0);
        session.read();
        sink.flush();
    }
    EXPECT_EQ(AfterFirstSection(trace), Text("first") + "OutBreak 2 0\n= VwStreamRead 0\n");
    EXPECT_EQ(trace.find("another"), std::string::npos);
}

// ---- the summary cut short ----------------------------------------------------

TEST(DamagedDocuments, SummaryCutShort) {
    // Header: a length, "SfxDocumentInfo", 2 bytes, the flag, 4 bytes; the
    // fixed part then starts at 24, the title field 123 bytes into it.
    constexpr uint32_t kTitleField = 24 + 123;
    const std::string revision0 = Property(48, "0");
    const std::string time0 = Property(28, "00:00:00");  // a time of 0 is valid
    struct Cut {
        const char* what;
        fx::Len infoCut;
        fx::Count versionCount;
        fx::Len versionCut;
        std::string summary;
    };
    const std::string versionOne = Property(57, "Ann") + Property(58, "draft") + Property(56, "11/04/02");
    const Cut cuts[] = {
        {"whole", {}, {}, {}, Property(6, "Title") + time0 + revision0 + versionOne},
        {"inside the title", kTitleField + 2 + 2, {}, {}, Property(6, "Ti") + versionOne},
        {"inside the title's length", kTitleField + 1, {}, {}, versionOne},
        {"before the revision number", 24 + 825 - 2, {}, {}, Property(6, "Title") + time0 + versionOne},
        {"inside the revision number", 24 + 825 - 1, {}, {}, Property(6, "Title") + time0 + versionOne},
        {"65535 versions, one present", {}, 0xFFFF, {}, Property(6, "Title") + time0 + revision0 + versionOne},
        {"inside a version's second text", {}, {}, 4 + 2 + 3 + 2 + 2,
         Property(6, "Title") + time0 + revision0 + Property(57, "Ann") + Property(58, "dr")},
        {"inside the version count", {}, {}, 3, Property(6, "Title") + time0 + revision0},
    };
    std::vector<Case> cases;
    for (const Cut& cut : cuts) {
        fx::Document d;
        d.sheet("S").number(0, 0, 1);
        d.info.title = {"Title"};
        d.info.truncateAt = cut.infoCut;
        d.versions.add("Ann", "draft", fx::dateValue(2002, 11, 4));
        d.versions.count = cut.versionCount;
        d.versions.truncateAt = cut.versionCut;
        std::string start = kNamed + cut.summary + kDateBaseAndFormats + Columns(1, 1);
        const std::string trace = Trace(d.streams());
        EXPECT_EQ(FirstSection(trace), start) << cut.what << "\n" << trace;
        EXPECT_EQ(AfterFirstSection(trace), Num(1) + kEnd) << cut.what;
    }
}

// ---- entry points where no sheet or no document is left ----------------------

TEST(DamagedDocuments, EntryPointsPastTheEndAndWithoutDocument) {
    fx::Document d;
    d.sheet("S").number(0, 0, 1);
    host::MemoryStorage storage(d.streams());
    std::string trace;
    {
        host::TraceSink sink(trace);
        host::FilterSession session(Filter(), sink);
        // No document open yet: sections and reads report the end, tell and
        // seek change nothing.
        EXPECT_EQ(session.section(), 0);
        EXPECT_EQ(session.read(), 0);
        EXPECT_EQ(session.tell(), 0);
        EXPECT_EQ(session.seek(), 0);
        ASSERT_EQ(session.open(storage.handle()), 0);
        ASSERT_EQ(session.section(), 0);
        session.read();
        ASSERT_TRUE(session.lastCall().documentEnd);
        sink.flush();
        trace.clear();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(session.section(), 0);  // the end, again and again
        session.close();
        EXPECT_EQ(session.section(), 0);
        EXPECT_EQ(session.read(), 0);
        EXPECT_EQ(session.tell(), 0);
        EXPECT_EQ(session.seek(), 0);
        sink.flush();
    }
    const std::string endSection = "OutBreak 2 0\n= VwStreamSection 0\n";
    EXPECT_EQ(trace, endSection + endSection + endSection + endSection + "OutBreak 2 0\n= VwStreamRead 0\n");
}

// ---- the sheet index holds 65534 sheets --------------------------------------

TEST(DamagedDocuments, SheetIndexHoldsAtMost65534Sheets) {
    struct Row {
        uint32_t secondWithCells;  // index of the other sheet with cells
        uint32_t sections;
    };
    for (const Row& row : {Row{65533, 2}, Row{65534, 1}}) {
        fx::CalcDocument c;
        c.sheets.reserve(row.secondWithCells + 1);
        for (uint32_t i = 0; i <= row.secondWithCells; ++i) {
            fx::Sheet s("");
            if (i == 0 || i == row.secondWithCells) {
                s.column(0).add(fx::Entry::num(0, i));
            } else {
                s.hasTableData = false;
            }
            s.trailer = true;
            c.sheets.push_back(std::move(s));
        }
        fx::Document d;
        fx::StreamMap m = d.streams();
        m[fx::kCalcStream] = c.build();
        TraceRun run;
        run.answers.sheetEndBreak = 0;  // one read call runs through all sheets
        const std::string trace = Trace(m, run);
        size_t sections = 0;
        for (size_t at = trace.find("OutTableInfo"); at != std::string::npos; at = trace.find("OutTableInfo", at + 1))
            ++sections;
        EXPECT_EQ(sections, row.sections) << "second sheet with cells at " << row.secondWithCells;
        const std::string end = "OutBreak 2 0\n= VwStreamSection 0\n";
        EXPECT_TRUE(trace.size() >= end.size() && trace.compare(trace.size() - end.size(), end.size(), end) == 0);
    }
}

// With option 121 the sheets past those the index holds are counted, and
// told once at the end of the open; without it the trace is as it was. The
// last sheet counts whether a sheet trailer follows it or nothing does, as
// in the files Calc writes (a real file of 65,535 sheets lost its last one
// without a word).
TEST(DamagedDocuments, SheetsPastTheIndexAreCountedWithTheOption) {
    for (const bool trailers : {true, false}) {
        SCOPED_TRACE(trailers ? "each sheet with its trailer" : "no trailers");
        fx::CalcDocument c;
        const uint32_t sheets = kMostSheetsRead + 3;
        c.sheets.reserve(sheets);
        for (uint32_t i = 0; i < sheets; ++i) {
            fx::Sheet s("");
            if (i == 0) s.column(0).add(fx::Entry::num(0, 1));
            else s.hasTableData = false;
            s.trailer = trailers;
            c.sheets.push_back(std::move(s));
        }
        fx::Document d;
        fx::StreamMap m = d.streams();
        m[fx::kCalcStream] = c.build();
        const std::string plain = Trace(m);
        EXPECT_EQ(plain.find("OutSheetsPastIndex"), std::string::npos);
        host::setOption(kOptionUnread, 1);
        const std::string counted = Trace(m);
        host::clearOption(kOptionUnread);
        const std::string told = "OutSheetsPastIndex 3\n= VwStreamOpen 0\n";
        ASSERT_NE(counted.find(told), std::string::npos);
        std::string without = counted;
        without.erase(without.find(told), told.size() - std::string("= VwStreamOpen 0\n").size());
        EXPECT_EQ(without, plain);
    }
}

// ---- a block that runs past its sheet ---------------------------------------

// Sheets of one number each; with allOnes every block length reads as all
// ones, so each block runs on past its sheet's end.
fx::StreamMap NumberSheets(uint32_t count, bool allOnes) {
    fx::Document d;
    for (uint32_t i = 0; i < count; ++i) d.sheet("S" + std::to_string(i)).number(0, 0, i + 1);
    fx::StreamMap m = d.streams();
    fx::CalcDocument c = d.calc();
    if (allOnes) {
        for (fx::Sheet& s : c.sheets)
            for (fx::ColumnBlock& b : s.blocks) b.length = 0xFFFFFFFFu;
    }
    m[fx::kCalcStream] = c.build();
    return m;
}

TEST(DamagedDocuments, BlocksRunningPastTheirSheetEndThere) {
    // Each sheet keeps its own cell and ends as at the end of the data; its
    // name lies inside the runaway block, and no later sheet's records are
    // taken for its own.
    const std::string sheetEnd = "OutBreak 2 0\n= VwStreamRead 0\n";
    EXPECT_EQ(AfterFirstSection(Trace(NumberSheets(3, true))),
              Num(1) + sheetEnd + kUnnamed + Columns(1, 1) + Num(2) + sheetEnd + kUnnamed + Columns(1, 1) + Num(3) +
                  kEnd);

    // A sound document read by a host that never stops at a sheet's end: a
    // read runs on through every later sheet, each to its own end (the host
    // then starts the next sheet all the same).
    TraceRun through;
    through.answers.sheetEndBreak = 0;
    const std::string sound = AfterFirstSection(Trace(NumberSheets(3, false), through));
    const std::string rest2 = Num(2) + "OutBreak 3 0\n" + Num(3) + sheetEnd;
    EXPECT_EQ(sound, Num(1) + "OutBreak 3 0\n" + rest2 + NamedStart("S1") + Columns(1, 1) + rest2 + NamedStart("S2") +
                         Columns(1, 1) + Num(3) + kEnd);

    // Each sheet's walks read its own records only: the reads grow with the
    // number of sheets, not with its square.
    const auto reads = [](uint32_t sheets) {
        host::MemoryStorage storage(NumberSheets(sheets, true));
        std::string trace;
        host::TraceSink sink(trace);
        host::runDocument(Filter(), storage.handle(), sink);
        return storage.totalCalls().reads;
    };
    const uint64_t few = reads(100), many = reads(800);
    EXPECT_LT(many, few * 8 * 3 / 2) << few << " reads for 100 sheets, " << many << " for 800";
}

// ---- reader window option -----------------------------------------------------

TEST(DamagedDocuments, ReaderWindowOptionOutOfRange) {
    fx::Document d;
    auto& sheet = d.sheet("S");
    for (uint16_t row = 0; row < 400; ++row) sheet.number(0, row, row);
    const fx::StreamMap streams = d.streams();
    ASSERT_GT(streams.at(fx::kCalcStream).size(), 4096u);

    struct Result {
        std::string trace;
        uint64_t reads;
    };
    auto runWith = [&](std::optional<uint32_t> kib) {
        constexpr uint32_t kWindowOption = 112;
        if (kib) host::setOption(kWindowOption, *kib);
        else host::clearOption(kWindowOption);
        host::MemoryStorage storage(streams);
        Result r;
        {
            host::TraceSink sink(r.trace);
            host::runDocument(Filter(), storage.handle(), sink);
        }
        r.reads = storage.callsOn(fx::kCalcStream).reads;
        host::clearOption(kWindowOption);
        return r;
    };
    const Result unset = runWith({});
    const Result zero = runWith(0u);
    EXPECT_EQ(zero.trace, unset.trace);
    EXPECT_EQ(zero.reads, unset.reads) << "0 means the default window";
    const Result largest = runWith(64u * 1024);
    for (uint32_t kib : {64u * 1024 + 1, 0x00400000u, 0xFFFFFFFFu}) {
        const Result huge = runWith(kib);
        EXPECT_EQ(huge.trace, unset.trace) << kib;
        EXPECT_EQ(huge.reads, largest.reads) << kib << " KiB is taken as 64 MiB";
    }
    EXPECT_LT(largest.reads, unset.reads);
}

}  // namespace
}  // namespace sdc::test
