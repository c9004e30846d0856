// Files saved by the spreadsheet program itself: each opens, yields every
// sheet, and holds the cells it is known to hold.
#include <gtest/gtest.h>

#include "filter_harness.h"
#include "sample_files.h"

namespace sdc::test {
namespace {

// The sum runs over all the sheets given, so it can't tell which sheet a cell is in; the tests
// pair it with checks on sheet names and single cells.
size_t CellCount(const std::vector<Sheet>& sheets) {
    size_t n = 0;
    for (const Sheet& s : sheets) n += s.cells.size();
    return n;
}

// The result refers into the caller's vector, which must outlive it; where two sheets share a
// name, the first is given. An unknown name fails the test but still returns an empty sheet, so
// the caller's next checks have something to read.
const Sheet& Named(const std::vector<Sheet>& sheets, const std::string& name) {
    for (const Sheet& s : sheets) {
        if (s.name == name) return s;
    }
    // Static, so that the reference returned stays valid after the call.
    static const Sheet none;
    ADD_FAILURE() << "no sheet " << name;
    return none;
}

TEST(Samples, EveryFileOpensAndEndsNormally) {
    // One missing file skips the test for all four, so this list and the loop's must name the same
    // files.
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc");
    for (const char* name : {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc"}) {
        std::string trace = TraceFile(SamplePath(name));
        // Found at position 0 means the trace begins with the open's result, with no output call
        // before it.
        EXPECT_EQ(trace.rfind("= VwStreamOpen 0\n", 0), 0u) << name;
        const std::string end = "OutBreak 2 0\n= VwStreamSection 0\n";
        // A trace shorter than the ending would make the subtraction below wrap round, so the test
        // stops here first.
        ASSERT_GT(trace.size(), end.size());
        EXPECT_EQ(trace.substr(trace.size() - end.size()), end) << name;
        EXPECT_EQ(trace.find("= VwStreamSection 9"), std::string::npos) << name;
    }
}

TEST(Samples, Calc31MacFile) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc");
    auto sheets = Sheets(TraceFile(SamplePath("nimp-calc31.sdc")));
    ASSERT_EQ(sheets.size(), 1u);
    const Sheet& s = sheets[0];
    EXPECT_EQ(s.name, "Table1");
    EXPECT_EQ(s.rows, 6u);
    EXPECT_EQ(s.at("A1"), "A1");
    EXPECT_EQ(s.at("B1"), "B1");
    EXPECT_EQ(s.at("C1"), "C1");
    // Row 1 holds formulas as text and row 2 their results: "1+2" here stands above the 3 in F2,
    // and "0.1+abs(3)" above 3.1, which comes out with 17 significant digits.
    EXPECT_EQ(s.at("F1"), "1+2");
    EXPECT_EQ(s.at("G1"), "0.1+abs(3)");
    EXPECT_EQ(s.at("A2"), "A1");  // cached text results of formulas
    EXPECT_EQ(s.at("B2"), "B1");
    EXPECT_EQ(s.at("C2"), "C1");
    EXPECT_EQ(s.at("D2"), "1");
    EXPECT_EQ(s.at("E2"), "2");
    EXPECT_EQ(s.at("F2"), "3");
    EXPECT_EQ(s.at("G2"), "3.1000000000000001");
    EXPECT_EQ(s.at("A5"), "big row");
    EXPECT_EQ(s.at("A6"), "small row");
}

TEST(Samples, Calc52OnlyTheFirstOfThreeSheetsHasData) {
    SKIP_WITHOUT_SAMPLES("example-calc52.sdc");
    std::string trace = TraceFile(SamplePath("example-calc52.sdc"));
    auto sheets = Sheets(trace);
    ASSERT_EQ(sheets.size(), 1u);  // sheets without cells are not shown
    EXPECT_EQ(sheets[0].name, "Tabelle1");
    EXPECT_EQ(sheets[0].at("A1"), "This is an example StarOffice 5.2 spreadsheet.");
    // Together with the check on A1, a total of one says that no other cell came out.
    EXPECT_EQ(CellCount(sheets), 1u);
}

class CellFormatTestDocument : public ::testing::TestWithParam<const char*> {};

// Runs once per file name, and each run skips on its own when its file is missing.
TEST_P(CellFormatTestDocument, SheetsCellsAndRichText) {
    SKIP_WITHOUT_SAMPLES(GetParam());
    auto sheets = Sheets(TraceFile(SamplePath(GetParam())));
    ASSERT_EQ(sheets.size(), 6u);
    const char* names[] = {"Font", "Number Format", "Alignment", "Protection", "Border", "Fill"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sheets[i].name, names[i]);
    EXPECT_EQ(CellCount(sheets), 561u);

    const Sheet& font = Named(sheets, "Font");
    EXPECT_EQ(font.at("A1"), "CELL FORMAT TEST DOCUMENT");
    EXPECT_EQ(font.at("A19"), "Arial Courier 8point 14point bold italic strikeout subscript superscript underline red");
    EXPECT_EQ(font.at("A24"), "Subscript\nSubscript");
    EXPECT_EQ(Named(sheets, "Alignment").at("A13"), "Text in first line.\nText in second line.");
    EXPECT_EQ(Named(sheets, "Number Format").at("B7"), "1234.5678");
}

TEST(Samples, BothVersionsOfTheCellFormatDocumentAgreeCellForCell) {
    SKIP_WITHOUT_SAMPLES("cellformats-calc4.sdc", "cellformats-calc5.sdc");
    auto four = Sheets(TraceFile(SamplePath("cellformats-calc4.sdc")));
    auto five = Sheets(TraceFile(SamplePath("cellformats-calc5.sdc")));
    // The loop indexes both lists by the same number, so unequal counts must stop the test here.
    ASSERT_EQ(four.size(), five.size());
    for (size_t i = 0; i < four.size(); ++i) {
        EXPECT_EQ(four[i].rows, five[i].rows) << four[i].name;
        // Compares the two files only with each other; a mistake common to both would show only
        // against the fixed values in CellFormatTestDocument.
        EXPECT_EQ(four[i].cells, five[i].cells) << four[i].name;
    }
}

// A file added here must hold the same six sheets in the same order, and 561 cells.
INSTANTIATE_TEST_SUITE_P(Versions, CellFormatTestDocument,
                         ::testing::Values("cellformats-calc4.sdc", "cellformats-calc5.sdc"));

}  // namespace
}  // namespace sdc::test
