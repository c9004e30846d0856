// Starting sheets: announcement, name, measured size, column labels, the
// once-per-document summary block, and the end of the document.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "filter/filter_instance.h"
#include "filter_harness.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// The default properties of a built document report only an editing time of
// 00:00:00 and revision 0.
const std::string kEmptySummary = Lines({
    "OutTagBegin 0xA0010004 28 *28", "OutChar 48", "OutChar 48", "OutChar 58", "OutChar 48", "OutChar 48",
    "OutChar 58", "OutChar 48", "OutChar 48", "OutTagEnd 0xA0010004 -1",
    "OutTagBegin 0xA0010004 48 *48", "OutChar 48", "OutTagEnd 0xA0010004 -1"});

// Builds the trace expected for a sheet's column labels. Each label gives an OutColumnLabel line
// ending in its length in bytes, then an OutColumnSetting line with the column's number counted
// from 1. The list {"A", "B"} thus yields labels of length 1 with settings 1 and 2, between one
// begin line and one end line.
std::string ColumnList(std::initializer_list<const char*> labels) {
    std::string text = "OutColumnListBegin\n";
    uint32_t n = 0;
    for (const char* label : labels) {
        ++n;
        text += "OutColumnLabel \"" + std::string(label) + "\" 196864 " + std::to_string(std::strlen(label)) + "\n";
        text += "OutColumnSetting 1285 " + std::to_string(n) + " 2\nOutSetAttribute 79 1 0 0\n";
    }
    return text + "OutColumnListEnd\n";
}

TEST(SheetStart, FirstSheetOfADocument) {
    fx::Document doc;
    // Arguments are column, row, value, counted from 0. The number at column 2, row 4 makes 5 rows
    // and the labels A to C; column B is labelled although it holds no cell.
    doc.sheet("Data").number(2, 4, 1).text(0, 1, "x");
    EXPECT_EQ(FirstSection(Trace(doc.streams())),
              "OutSectionType 1 0 0\nOutSectionName \"Data\"\n" + kEmptySummary + kDateBaseAndFormats +
                  ColumnList({"A", "B", "C"}) + "OutTableInfo 12 5 1\n= VwStreamSection 0\n");
}

TEST(SheetStart, SectionFlagAndNames) {
    struct Case {
        std::string name;
        uint8_t flag;
        std::string expected;
    };
    // With flag 0 a second OutSectionType follows the name, with flag 1 none does. The trace
    // escapes names: a quote or backslash gets a backslash before it, and the byte e4 is written
    // as \xe4.
    const Case cases[] = {
        {"Sheet", 1, "OutSectionType 1 0 0\nOutSectionName \"Sheet\"\n"},
        {"Sheet", 0, "OutSectionType 1 0 0\nOutSectionName \"Sheet\"\nOutSectionType 1 1 0\n"},
        {"", 1, "OutSectionType 1 0 0\nOutSectionName \"\"\n"},
        {"a\"b\\c\xe4", 1, "OutSectionType 1 0 0\nOutSectionName \"a\\\"b\\\\c\\xe4\"\n"},
    };
    for (const Case& c : cases) {
        fx::Document doc;
        doc.sheet(c.name).number(0, 0, 1).sectionFlag(c.flag);
        std::string section = FirstSection(Trace(doc.streams()));
        EXPECT_EQ(section.substr(0, c.expected.size()), c.expected) << c.name << int(c.flag);
        // Searching only behind the expected text shows that flag 1 gives no second OutSectionType
        // and flag 0 no third.
        EXPECT_EQ(section.find("OutSectionType", c.expected.size()), std::string::npos);
    }
}

// Rows and columns measured from the cell entries.
TEST(SheetStart, MeasuredSize) {
    // Sizes are the highest index plus one, taken separately for rows and columns: entries at (3,
    // 9) and (1, 20) give 21 rows and 4 columns. A no-row entry still counts for its column, and a
    // sheet holding nothing else measures one row.
    struct Case {
        const char* what;
        std::function<void(fx::SheetBuilder&)> cells;
        uint32_t rows, columns;
    };
    const Case cases[] = {
        {"one cell", [](auto& s) { s.number(0, 0, 1); }, 1, 1},
        {"highest row and column", [](auto& s) { s.number(3, 9, 1).text(1, 20, "t"); }, 21, 4},
        {"rows of no-row entries do not count",
         [](auto& s) { s.number(0, 2, 1).noRow(0, 500); }, 3, 1},
        {"only no-row entries", [](auto& s) { s.noRow(1, 7); }, 1, 2},
        {"empty entries count", [](auto& s) { s.number(0, 0, 1).empty(0, 12); }, 13, 1},
        {"every kind of entry",
         [](auto& s) {
             // Each entry lies one column and one row beyond the one before, so the text at column
             // 3, row 6 sets the size of 7 rows and 4 columns.
             s.formulaNumber(0, 3, 1).formulaText(1, 4, "f").edit(2, 5, {"e", "f"}).text(3, 6, "t");
         },
         7, 4},
        {"column 25", [](auto& s) { s.number(25, 0, 1); }, 1, 26},
        {"column 255", [](auto& s) { s.number(255, 0, 1); }, 1, 256},
    };
    for (const Case& c : cases) {
        fx::Document doc;
        c.cells(doc.sheet("s"));
        std::string section = FirstSection(Trace(doc.streams()));
        // The text after the row count ends the number, so an expected 1 cannot match a 13.
        EXPECT_NE(section.find("OutTableInfo 12 " + std::to_string(c.rows) + " 1\n"), std::string::npos) << c.what;
        size_t labels = 0;
        for (size_t at = 0; (at = section.find("OutColumnLabel", at)) != std::string::npos; ++at) ++labels;
        EXPECT_EQ(labels, c.columns) << c.what;
    }
}

TEST(SheetStart, ColumnLabelsRunFromAToIV) {
    fx::Document doc;
    doc.sheet("s").number(255, 0, 1);
    std::string section = FirstSection(Trace(doc.streams()));
    std::istringstream lines(section);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OutColumnLabel \"", 0) != 0) continue;
        // 16 is the length of the prefix tested above, so the label starts there and runs to the
        // next quote.
        size_t close = line.find('"', 16);
        std::string label = line.substr(16, close - 16);
        EXPECT_EQ(line.substr(close), "\" 196864 " + std::to_string(label.size()));
        std::string setting;
        // Takes the very next line, so a setting that does not directly follow its label fails.
        // The label is stored only afterwards, hence the size plus one as its column number.
        std::getline(lines, setting);
        EXPECT_EQ(setting, "OutColumnSetting 1285 " + std::to_string(seen.size() + 1) + " 2");
        seen.push_back(label);
    }
    ASSERT_EQ(seen.size(), 256u);
    EXPECT_EQ(seen[0], "A");
    EXPECT_EQ(seen[25], "Z");
    EXPECT_EQ(seen[26], "AA");
    EXPECT_EQ(seen[51], "AZ");
    EXPECT_EQ(seen[52], "BA");
    EXPECT_EQ(seen[255], "IV");
}

TEST(SheetStart, ABlockWithoutACellListDoesNotWidenTheSheet) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    auto calc = doc.calc();
    fx::ColumnBlock& bare = calc.sheets[0].column(7);
    bare.hasCellList = false;
    bare.before.push_back(fx::recordChunk(0x4251, fx::Bytes{1, 2, 3}));
    auto streams = doc.streams();
    // The edits were made on a separate calc object, so its built stream has to replace the one
    // the document produced.
    streams[fx::kCalcStream] = calc.build();
    std::string trace = Trace(streams);
    // If the block at column 7 counted, the labels would run from A to H.
    EXPECT_NE(FirstSection(trace).find(ColumnList({"A"}) + "OutTableInfo 12 1 1\n"), std::string::npos);
    // The cell walk still passes column 7 by: columns 1 to 6 are skipped whole.
    EXPECT_NE(AfterFirstSection(trace).find("OutSkipCells 0 0 0 0\nOutSkipCells 1 0 0 0\n"), std::string::npos);
}

TEST(SheetStart, OnlySheetsWithCellsAreShownAndTheEndIsReportedAgain) {
    fx::Document doc;
    doc.sheet("none");
    doc.sheet("cells").number(0, 0, 1);
    doc.sheet("none either");
    host::MemoryStorage storage(doc.streams());
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    ASSERT_EQ(session.open(storage.handle()), 0);
    ASSERT_EQ(session.section(), 0);
    // The first section call passed over the empty sheet 0 and stopped at sheet 1.
    EXPECT_EQ(session.instance()->session.save.sheetNumber, 1);
    while (!session.lastCall().documentEnd) session.read();
    sink.flush();
    // Flushed just before, so the mark separates the cells' output from what the closing section
    // calls add.
    size_t mark = trace.size();
    EXPECT_EQ(session.section(), 0);
    EXPECT_EQ(session.section(), 0);  // after the end, the end again
    EXPECT_EQ(session.instance()->session.save.sheetNumber, session.instance()->session.doc.sheetCount);
    sink.flush();
    EXPECT_EQ(trace.substr(mark), "OutBreak 2 0\n= VwStreamSection 0\nOutBreak 2 0\n= VwStreamSection 0\n");
}

TEST(SheetStart, LaterSheetsCarryNoSummary) {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1);
    doc.sheet("two").number(1, 1, 2);
    std::string trace = Trace(doc.streams());
    size_t second = trace.find("OutSectionName \"two\"");
    ASSERT_NE(second, std::string::npos);
    // Compares through to the end of the trace. The number sits at column 1, row 1: the first skip
    // passes both rows of column A, the second passes row 0 of column B. The value is written as
    // the bytes of the double 2, lowest first.
    EXPECT_EQ(trace.substr(second),
              "OutSectionName \"two\"\n" + ColumnList({"A", "B"}) + "OutTableInfo 12 2 1\n= VwStreamSection 0\n"
              "OutSkipCells 2 0 0 0\nOutSkipCells 1 0 0 0\nOutDataCell 0 0 0\n"
              "OutDataValue 4 0 0000000000000040 2\nOutSpecialChar 13\nOutBreak 4 0\nOutBreak 2 0\n"
              "= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n");
    // Equal first and last positions mean the second sheet did not emit this attribute again.
    EXPECT_EQ(trace.find("OutSetAttribute 84"), trace.rfind("OutSetAttribute 84"));
}

TEST(SheetStart, PropertiesStreamGoneByTheFirstSheet) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    host::MemoryStorage storage(doc.streams());
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    ASSERT_EQ(session.open(storage.handle()), 0);
    // Removed only after a successful open, so the failure surfaces in the section call, when the
    // sheet's type and name are already out but no column labels are.
    storage.streams().erase(fx::kInfoStream);
    EXPECT_EQ(session.section(), 9);
    sink.flush();
    EXPECT_EQ(trace, "= VwStreamOpen 0\nOutSectionType 1 0 0\nOutSectionName \"s\"\n= VwStreamSection 9\n");
    EXPECT_EQ(storage.childrenOpen(), 0u);  // the document was closed
    // A failed summary is not marked as done.
    EXPECT_EQ(session.instance()->session.doc.summaryDone, 0);
}

}  // namespace
}  // namespace sdc::test
