// Formula cells with workbook calls (option 115): the expression comes right
// before the cached result it computed, only when it is known whole and a
// result is reported; everything else is the trace as it always was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calc/file_format.h"
#include "filter_harness.h"
#include "sample_files.h"
#include "sdc/fixtures/formula_tokens.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;
namespace ft = sdc::fixtures::tokens;
using namespace sdc::calc;  // the token codes

// Builds small documents in memory, runs them through the filter and compares the trace text,
// which lists the filter's output calls one per line. The fixture turns the workbook calls on
// before a test and clears them after it, so the setting does not leak into later tests.
// WithResult makes the formula cells, Trace runs the document, and FormulasAndNext reduces the
// trace to pairs of lines, so that one comparison checks both the expression and the call that
// directly follows it. The last test does the same with sample files and is skipped where they are
// absent.
class FormulaCells : public ::testing::Test {
protected:
    void SetUp() override { host::setOption(kOptionWorkbookCalls, 1); }
    void TearDown() override { host::clearOption(kOptionWorkbookCalls); }
};

// Each OutFormula line with the line that follows it.
std::vector<std::string> FormulasAndNext(const std::string& trace) {
    const auto lines = TraceLines(trace);
    std::vector<std::string> found;
    // The bound is written i + 1 < size so that an empty trace does not wrap below zero. A formula
    // on the very last line has no follower and yields no pair.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("OutFormula ", 0) == 0) found.push_back(lines[i] + " / " + lines[i + 1]);
    return found;
}

// Ends each kept line with a newline, so the result can be compared byte for byte with a whole
// trace.
std::string WithoutFormulas(const std::string& trace) {
    std::string rest;
    for (const std::string& line : TraceLines(trace))
        if (line.rfind("OutFormula ", 0) != 0) rest += line + "\n";
    return rest;
}

const ft::Bytes kOnePlusTwo = ft::Formula({ft::Num(1), ft::Op(kTokenAdd), ft::Num(2)});
// The token 0x1e0 is one the reader is expected not to know; a single such token must hold back
// the whole expression, not just its own part.
const ft::Bytes kUnknown = ft::Formula({ft::Num(1), ft::Op(kTokenAdd), ft::Op(0x1e0)});

// The cached result is fixed, 3 or "r", and has nothing to do with the tokens: DATE(2003,2,1) also
// carries 3. The tests thus show that the stored result is reported, not a computed one.
fx::Entry WithResult(uint16_t row, uint8_t flags, ft::Bytes data, uint16_t formatClass = 0) {
    fx::Formula f;
    f.flags = flags;
    f.formatClass = formatClass;
    // With both marks set, as in flags 0x18, the number is filled in and the text stays unset; the
    // test below expects a number cell for it.
    if (flags & fx::result_flag::kNumber) f.number = 3;
    else if (flags & fx::result_flag::kText) f.text = "r";
    f.data = std::move(data);
    return fx::Entry::formulaOf(row, f);
}

TEST_F(FormulaCells, TheExpressionComesRightBeforeItsResult) {
    fx::Document doc;
    // All five cells stand in column 0 in rising rows, so the trace brings them in the order
    // written here.
    doc.sheet("S")
        .entry(0, WithResult(0, 0x08, kOnePlusTwo))
        .entry(0, WithResult(1, 0x10, ft::Formula({ft::Str("a"), ft::Op(kTokenConcatenate), ft::Str("b")})))
        .entry(0, WithResult(2, 0x08, ft::Formula({ft::Op(0xda), ft::Op(kTokenOpen), ft::Num(2003), ft::Op(kTokenSeparator),
                                                   ft::Num(2), ft::Op(kTokenSeparator), ft::Num(1), ft::Op(kTokenClose)}),
                             fx::kClassDate))
        .entry(0, WithResult(3, 0x18, ft::Formula({ft::Cell(0, 0, 0x00)})))
        .entry(0, WithResult(4, 0x08, ft::Formula({ft::Op(0x30), ft::Op(kTokenOpen), ft::Op(kTokenClose)}), 1024));
    // The quotes of a text token are escaped once more by the trace. The format class picks the
    // call after the formula: the date class changes the arguments of OutDataCell, and 1024 gives
    // OutBooleanCell.
    EXPECT_EQ(FormulasAndNext(Trace(doc.streams())),
              (std::vector<std::string>{
                  "OutFormula \"1+2\" / OutDataCell 0 0 0",
                  "OutFormula \"\\\"a\\\"&\\\"b\\\"\" / OutTextCell 0 0 0",
                  "OutFormula \"DATE(2003,2,1)\" / OutDataCell 2 0 1",
                  "OutFormula \"$A$1\" / OutDataCell 0 0 0",
                  "OutFormula \"TRUE()\" / OutBooleanCell",
              }));
}

TEST_F(FormulaCells, NoFormulaWithoutAKnownExpressionAndAResult) {
    // The flags stay at their default, so the tokens are whole and known but no result is marked.
    fx::Formula noResult;
    noResult.data = kOnePlusTwo;
    fx::Formula noTextMark;  // a text result of the single byte 0xFF is no cell
    noTextMark.flags = fx::result_flag::kText;
    noTextMark.text = std::string(1, '\xFF');
    noTextMark.data = kOnePlusTwo;
    fx::Formula emptyText;
    emptyText.flags = fx::result_flag::kText;
    emptyText.text = "";
    emptyText.data = kOnePlusTwo;

    fx::Document doc;
    // Column 0 holds the cases that must bring no formula, plus a plain number. Column 1 has a
    // number result without tokens, then the one good formula, which shows that the cases before
    // it leave nothing behind.
    doc.sheet("S")
        .entry(0, WithResult(0, 0x08, kUnknown))
        .entry(0, fx::Entry::formulaOf(1, noResult))
        .entry(0, fx::Entry::formulaOf(2, noTextMark))
        .entry(0, fx::Entry::formulaOf(3, emptyText))
        .entry(0, fx::Entry::raw(4, fx::entry_type::kEmpty))
        .number(0, 5, 7)
        .entry(1, WithResult(0, 0x08, {}))
        .entry(1, WithResult(1, 0x08, kOnePlusTwo));
    const std::string trace = Trace(doc.streams());
    // Only the last, whole and known, brings its expression; the cells
    // before it come as without the option.
    EXPECT_EQ(FormulasAndNext(trace), (std::vector<std::string>{"OutFormula \"1+2\" / OutDataCell 0 0 0"}));
    // The option stays on in this second run; only the formula routine is withheld from the
    // filter. Equal traces then prove that the OutFormula lines are the sole difference.
    TraceRun withoutFormulas;
    withoutFormulas.driver.withheldRoutines = {kOutFormula};
    EXPECT_EQ(WithoutFormulas(trace), Trace(doc.streams(), withoutFormulas));
}

TEST_F(FormulaCells, TokensCutShortAreUnknownAndBytesAfterThemAreNotRead) {
    fx::Formula f;
    f.flags = fx::result_flag::kNumber;
    f.number = 3;
    // The entry ends inside the last token.
    f.data.assign(kOnePlusTwo.begin(), kOnePlusTwo.end() - 8);
    fx::Entry cut = fx::Entry::formulaOf(0, f);
    // The entry counts bytes after the tokens and their evaluation order.
    f.data = kOnePlusTwo;
    // Five stray bytes lengthen the entry past its formula; the expression must still read 1+2.
    f.data.insert(f.data.end(), 5, 0xEE);
    fx::Entry longer = fx::Entry::formulaOf(1, f);

    fx::Document doc;
    doc.sheet("S").entry(0, cut).entry(0, longer).number(0, 2, 7);
    const std::string trace = Trace(doc.streams());
    EXPECT_EQ(FormulasAndNext(trace), (std::vector<std::string>{"OutFormula \"1+2\" / OutDataCell 0 0 0"}));
    // The bytes are the double 7 in little-endian order, 0x401C000000000000. Only the plain number
    // in row 2 has that value, since both formula results are 3.
    EXPECT_NE(trace.find("OutDataValue 4 0 0000000000001c40 7"), std::string::npos);  // the walk goes on
}

TEST_F(FormulaCells, ReferencesToOtherSheetsByTheirNames) {
    fx::Document doc;
    doc.sheet("First").number(0, 0, 1);
    // A sheet without cells still takes its place in the numbering, so index 1 means this one and
    // "Third" keeps index 2.
    doc.sheet("No cells");
    doc.sheet("Third")
        .entry(0, WithResult(0, 0x08, ft::Formula({ft::Cell(0, 0, 0x15, 0), ft::Op(kTokenAdd),
                                                   ft::Cell(1, 1, 0x00, 1), ft::Op(kTokenAdd), ft::Cell(2, 2, 0x15, 2)})))
        .entry(0, WithResult(1, 0x08, ft::Formula({ft::Cell(0, 0, 0x15, 3)})));  // no fourth sheet
    // Sheet indexes count from 0. Index 2 is the formula's own sheet, so C3 has no prefix; the
    // name with a space is quoted; flags 0x00 give $B$2 where 0x15 gives A1. The second formula
    // points to index 3, which does not exist, so it is left out whole.
    EXPECT_EQ(FormulasAndNext(Trace(doc.streams())),
              (std::vector<std::string>{"OutFormula \"First!A1+'No cells'!$B$2+C3\" / OutDataCell 0 0 0"}));
}

TEST_F(FormulaCells, TheOwnSheetIsWhereTheFormulaStandsHoweverTheWalkCameThere) {
    // A host that goes on past a sheet's end reads the next sheet's cells in
    // the same call: references still know which sheet is their own.
    fx::Document doc;
    // Each sheet refers to the other one, and the second also to itself, so a wrong idea of the
    // own sheet would add or drop a prefix.
    doc.sheet("First").entry(0, WithResult(0, 0x08, ft::Formula({ft::Cell(0, 0, 0x15, 1)})));
    doc.sheet("Second").entry(0, WithResult(0, 0x08, ft::Formula({ft::Cell(0, 0, 0x15, 0), ft::Op(kTokenAdd),
                                                                  ft::Cell(0, 0, 0x15, 1)})));
    const std::vector<std::string> expected = {"OutFormula \"Second!A1\" / OutDataCell 0 0 0",
                                               "OutFormula \"First!A1+A1\" / OutDataCell 0 0 0"};
    EXPECT_EQ(FormulasAndNext(Trace(doc.streams())), expected);
    TraceRun goingOn;
    // Answering 0 at the sheet end tells the filter to carry on instead of handing control back.
    goingOn.answers.sheetEndBreak = 0;
    // (The driver then starts the second sheet again and reads it twice.)
    const auto seen = FormulasAndNext(Trace(doc.streams(), goingOn));
    // An assertion, not an expectation: the range of two elements below would run past the end of
    // a shorter vector.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2), expected);
    // Further pairs may come only from the second sheet being read again, so they must equal its
    // formula.
    for (size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[1]);
}

// The samples' formulas, each before its cached result.
TEST_F(FormulaCells, TheSamplesFormulas) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc");
    EXPECT_EQ(FormulasAndNext(TraceFile(SamplePath("nimp-calc31.sdc"))),
              (std::vector<std::string>{
                  "OutFormula \"A1\" / OutTextCell 0 0 0",
                  "OutFormula \"B1\" / OutTextCell 0 0 0",
                  "OutFormula \"C1\" / OutTextCell 0 0 0",
                  "OutFormula \"1+2\" / OutDataCell 0 0 0",
                  "OutFormula \"0.1+ABS(3)\" / OutDataCell 0 0 0",
              }));
    // Both files must give the same list; the name is streamed out to tell which one failed.
    for (const char* name : {"cellformats-calc4.sdc", "cellformats-calc5.sdc"}) {
        EXPECT_EQ(FormulasAndNext(TraceFile(SamplePath(name))),
                  (std::vector<std::string>{
                      "OutFormula \"TRUE()\" / OutBooleanCell",
                      "OutFormula \"1\" / OutDataCell 0 0 0",
                      "OutFormula \"1\" / OutDataCell 0 0 0",
                      "OutFormula \"1\" / OutDataCell 0 0 0",
                      "OutFormula \"1\" / OutDataCell 0 0 0",
                  }))
            << name;
    }
    // For this sample no formula line is expected.
    EXPECT_EQ(FormulasAndNext(TraceFile(SamplePath("example-calc52.sdc"))), std::vector<std::string>{});
}

}  // namespace
}  // namespace sdc::test
