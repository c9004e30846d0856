// The cells of a sheet as the host receives them: order, gaps, numbers with
// their formats, texts byte by byte, formula results, and the sheet's end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "filter_harness.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// The trace after the last cell of the last sheet: break 2 ends the read, and the same break comes
// once more before the section call returns 0. Where another sheet follows, the sheet's end is
// OutBreak 3 instead, so this constant fits just the final sheet.
const std::string kEnd = "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n";

// Builds a document with the single sheet "s", lets the callback fill it, and returns the trace
// from AfterFirstSection, so expectations can begin at the first cell.
std::string CellsOf(const std::function<void(fx::SheetBuilder&)>& cells) {
    fx::Document doc;
    cells(doc.sheet("s"));
    return AfterFirstSection(Trace(doc.streams()));
}

struct CellCase {
    const char* what;
    // Being a std::function over SheetBuilder&, this takes the generic lambdas of the table, whose
    // auto& then becomes that type.
    std::function<void(fx::SheetBuilder&)> cells;
    std::string expected;
};

// Cells go column by column, and a cell uses up its row. In the third case the sheet has 3 rows:
// after row 1 of column 0, Skip(1) finishes that column, Skip(3) twice passes columns 1 and 2, and
// in column 3 Skip(1) bridges row 1 between the text and the number. The last column gets no
// closing skip.
TEST(CellOutput, GoldenTraces) {
    // An entry that yields no cell moves the row to its own place without using it up: after row 4
    // the next row is 5, an empty entry at 7 gives Skip(2), and a number at 8 still needs Skip(1).
    // The empty text and the lone 0xFF byte behave alike, hence the Skip(1) before row 1.
    const CellCase cases[] = {
        {"a lone block in column 2: two whole columns, then the gap",
         [](auto& s) { s.number(2, 3, 1.5).empty(2, 4); }, Skip(5) + Skip(5) + Skip(3) + Num(1.5) + kEnd},
        {"neighbouring rows need no skip", [](auto& s) { s.number(0, 0, 1).number(0, 1, 2); },
         Num(1) + Num(2) + kEnd},
        {"columns are finished and empty columns skipped whole",
         [](auto& s) { s.number(0, 1, 1).text(3, 0, "x").number(3, 2, 3); },
         Skip(1) + Num(1) + Skip(1) + Skip(3) + Skip(3) + Text("x") + Skip(1) + Num(3) + kEnd},
        {"tab and line feed have calls of their own", [](auto& s) { s.text(0, 0, "A\tB\nC"); },
         Text("A\tB\nC") + kEnd},
        {"a carriage return is a plain character", [](auto& s) { s.text(0, 0, "a\rb"); },
         "OutTextCell 0 0 0\nOutChar 97\nOutChar 13\nOutChar 98\nOutSpecialChar 13\nOutBreak 4 0\n" + kEnd},
        {"an empty text closes a cell that never began",
         [](auto& s) { s.text(0, 0, "").number(0, 1, 2); },
         "OutSpecialChar 13\nOutBreak 4 0\n" + Skip(1) + Num(2) + kEnd},
        {"a lone 0xFF byte is no text at all", [](auto& s) { s.text(0, 0, "\xff").number(0, 1, 2); },
         Skip(1) + Num(2) + kEnd},
        {"two 0xFF bytes are a text", [](auto& s) { s.text(0, 0, "\xff\xff"); }, Text("\xff\xff") + kEnd},
        {"text entries of type 6", [](auto& s) { s.entry(0, fx::Entry::txt(0, "six", fx::entry_type::kText6)); },
         Text("six") + kEnd},
        {"no-row entries never skip", [](auto& s) { s.number(0, 0, 1).noRow(0, 9).number(0, 1, 2); },
         Num(1) + Num(2) + kEnd},
        {"an empty entry moves the row without a cell",
         [](auto& s) { s.number(0, 4, 1).empty(0, 7).number(0, 8, 2); },
         Skip(4) + Num(1) + Skip(2) + Skip(1) + Num(2) + kEnd},
        {"entry types 7 to 255 carry nothing",
         [](auto& s) { s.entry(0, fx::Entry::raw(2, 7)).entry(0, fx::Entry::raw(3, 255)).number(0, 5, 1); },
         Skip(2) + Skip(1) + Skip(2) + Num(1) + kEnd},
        {"nothing moved: the sheet is skipped whole at its end", [](auto& s) { s.empty(0, 0).noRow(1, 3); },
         Skip(1) + kEnd},
    };
    for (const CellCase& c : cases) EXPECT_EQ(CellsOf(c.cells), c.expected) << c.what;
}

TEST(CellOutput, ACellBelowTheCurrentRowLandsOnTheCurrentRow) {
    fx::Document doc;
    doc.sheet("s").number(0, 3, 1).number(0, 1, 2).number(0, 4, 3);
    auto calc = doc.calc();
    auto& entries = calc.sheets[0].blocks[0].cells.entries;
    // After the number at row 3 the current row is 4. The entries for rows 1 and 4 then find the
    // current row at 4 and 5, so neither gets a skip and both follow on directly.
    std::swap(entries[0], entries[1]);  // rows 3, 1, 4: out of order
    auto streams = doc.streams();
    // The swap was made in the local calc, which doc.streams() does not see, so the rebuilt stream
    // has to replace the one in the map.
    streams[fx::kCalcStream] = calc.build();
    // No skip of a negative count is made; the host's place and the row stay together.
    EXPECT_EQ(AfterFirstSection(Trace(streams)), Skip(3) + Num(1) + Num(2) + Num(3) + kEnd);
}

TEST(CellOutput, FormulaResults) {
    // Flag 0x08 marks a number result and 0x10 a text result. The format class matters for
    // numbers: 2, 4 and 6 come out as formats 1, 2 and 3, others as general.
    auto formula = [](uint8_t flags, uint16_t formatClass, std::optional<double> number,
                      std::optional<std::string> text) {
        fx::Formula f;
        f.flags = flags;
        f.formatClass = formatClass;
        f.number = number;
        f.text = text;
        // Bytes behind the result, which must not show up in the trace.
        f.data = {0xAA, 0xBB, 0xCC};
        return f;
    };
    struct Case {
        const char* what;
        fx::Formula f;
        std::string expected;
    };
    const Case cases[] = {
        {"date and time", formula(0x08, 6, 37653.5, {}), Num(37653.5, 3)},
        {"both flags: the number wins", formula(0x18, 2, 37653, {}), Num(37653, 1)},
        {"time", formula(0x08, 4, 0.25, {}), Num(0.25, 2)},
        {"any other class is general", formula(0x08, 9, 3.5, {}), Num(3.5)},
        {"a text result", formula(0x10, 4, {}, std::string("res")), Text("res")},
        {"no result: nothing, and the next cell skips over its row", formula(0, 4, {}, {}), Skip(1)},
    };
    for (const Case& c : cases) {
        fx::Document doc;
        // The number 7 in row 1 shows where each formula leaves the row: a result uses up row 0
        // and no skip follows, while a formula without one leaves Skip(1) to be made.
        doc.sheet("s").entry(0, fx::Entry::formulaOf(0, c.f)).number(0, 1, 7);
        EXPECT_EQ(AfterFirstSection(Trace(doc.streams())), c.expected + Num(7) + kEnd) << c.what;
    }
}

TEST(CellOutput, FormulaLengthsPlaceTheNextEntry) {
    // F counts from entry offset 3; the formula data after the result is passed over.
    fx::Document doc;
    fx::Formula f;
    f.flags = 0x08;
    f.number = 2.5;
    f.data = fx::Bytes(40, 0x77);
    // The two formulas carry 40 and 9 data bytes, so a wrong length would misplace the entries
    // after them. Rows 0, 1 and 2 are adjacent, so no skip is expected.
    doc.sheet("s").entry(0, fx::Entry::formulaOf(0, f)).entry(0, fx::Entry::formulaText(1, "t", fx::Bytes(9, 1))).number(0, 2, 3);
    EXPECT_EQ(AfterFirstSection(Trace(doc.streams())), Num(2.5) + Text("t") + Num(3) + kEnd);
}

TEST(CellOutput, BlocksCellListsAndOtherRecords) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1).number(1, 2, 9);
    auto calc = doc.calc();
    auto& sheet = calc.sheets[0];
    // A second cell list inside column 0's block continues its column.
    fx::CellList more;
    more.entries.push_back(fx::Entry::num(1, 2));
    // The added list holds row 1, right after row 0 of the first list. Were the row reset between
    // lists, a Skip(1) would come before the 2.
    sheet.blocks[0].after.push_back(fx::cellListChunk(more));
    // Column 1's block starts with a record of another kind: that record
    // alone forms a block, and the cell list after it is a block of its own.
    sheet.blocks[1].before.push_back(fx::recordChunk(0x4251, fx::Bytes{1, 2, 3, 4}));
    auto streams = doc.streams();
    streams[fx::kCalcStream] = calc.build();
    std::string cells = AfterFirstSection(Trace(streams));
    // Compares just the opening of the trace, as long as two numbers, which covers column 0.
    EXPECT_EQ(cells.substr(0, Num(1).size() + Num(2).size()), Num(1) + Num(2));
}

TEST(CellOutput, SheetsEndWithABreakAndTheHostTakesControlBack) {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1);
    doc.sheet("two").text(0, 0, "b");
    std::string trace = Trace(doc.streams());
    std::string first = AfterFirstSection(trace);
    // Cuts at the next section's start, leaving the first sheet's cells, its break 3 and the
    // return of the read call.
    EXPECT_EQ(first.substr(0, first.find("OutSectionType")), Num(1) + "OutBreak 3 0\n= VwStreamRead 0\n");
    // Searching for the section result joined to the text shows that the second sheet's cells
    // begin right after its section call returns.
    EXPECT_NE(trace.find("= VwStreamSection 0\n" + Text("b") + kEnd), std::string::npos);
}

TEST(CellOutput, ASheetEndAnsweredWithGoOnRunsIntoTheNextSheet) {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1);
    doc.sheet("two").number(0, 1, 2);
    TraceRun run;
    // Has the host answer the break between sheets with 0, so the read does not return there as it
    // does in the test above.
    run.answers.sheetEndBreak = 0;
    std::string cells = AfterFirstSection(Trace(doc.streams(), run));
    // The same call goes on, with the sheet's measures cleared: the second
    // sheet's gap is reckoned against a row count of 0.
    EXPECT_EQ(cells.substr(0, cells.find("= VwStreamRead")), Num(1) + "OutBreak 3 0\n" + Skip(1) + Num(2) + "OutBreak 2 0\n");
}

}  // namespace
}  // namespace sdc::test
