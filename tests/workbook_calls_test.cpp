// The workbook extension calls (option 115): every sheet with its name and
// size, truth values; that they are made only for a host that asks and
// registered them, and that they only ever add lines to a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/sinks/output_routines.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/numfmt.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// Builds small documents in memory, or takes sample files, converts them with option 115 set and
// compares the extension lines of the trace with literal lists. The helpers split a trace into
// extension lines and the rest, which is how the tests show both what is added and that nothing
// else changes. Further builders encode the records for sizes, cell styles, merged areas and
// number formats byte by byte, so that a test can damage one detail at a time. The option is
// shared state outside the fixture: it must be set before a trace is made, and it is cleared after
// each test.
class WorkbookCalls : public ::testing::Test {
protected:
    // Googletest calls this even when an assertion has ended the test body early, so an option
    // left at 1 does not reach the next test.
    void TearDown() override { host::clearOption(kOptionWorkbookCalls); }
};

// Every extension routine the host offers.
std::vector<uint16_t> ExtensionNumbers() {
    std::vector<uint16_t> numbers;
    // The list is taken from the host's own table and not written out here, so a routine added
    // there is withheld and filtered by these tests without a change.
    for (const host::HostOutputRoutine& r : host::hostOutputRoutines())
        if (r.number >= kExtensionRoutineFirst) numbers.push_back(r.number);
    return numbers;
}

bool IsExtensionLine(const std::string& line) {
    // A routine without arguments, such as OutBooleanCell, has no space in its line. find then
    // gives npos and substr keeps the whole line, which is the name.
    const std::string routine = line.substr(0, line.find(' '));
    for (uint16_t number : ExtensionNumbers())
        if (routine == host::extensionRoutineName(number)) return true;
    return false;
}


// Keeps the order of the trace, which the tests that compare complete lists depend on.
std::vector<std::string> ExtensionLines(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : TraceLines(trace))
        if (IsExtensionLine(line)) found.push_back(line);
    return found;
}

// Searches the extension lines only. The prefix "Out" therefore selects every extension call and
// leaves out plain ones such as OutSectionName.
std::vector<std::string> LinesStarting(const std::string& trace, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : ExtensionLines(trace))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Puts the newline back after each line kept, so that the result can be compared byte for byte
// with a whole plain trace.
std::string WithoutExtensionLines(const std::string& trace) {
    std::string rest;
    for (const std::string& line : TraceLines(trace))
        if (!IsExtensionLine(line)) rest += line + "\n";
    return rest;
}

// A run in which the driver leaves the given routines unregistered; a default TraceRun withholds
// nothing of its own.
TraceRun Withholding(std::vector<uint16_t> numbers) {
    TraceRun run;
    run.driver.withheldRoutines = std::move(numbers);
    return run;
}

// Sheets without cells before, between and after the two with cells.
fx::StreamMap MixedSheets() {
    fx::Document doc;
    doc.sheet("Before");
    // Cells are given as column, row, value. The last one is in column 2 and row 3, counted from
    // 0, so the sheet is 4 rows by 3 columns and its entry reads "1 1 4 3": index, has cells,
    // rows, columns.
    doc.sheet("First").number(0, 0, 1).text(2, 3, "x");
    doc.sheet("Between");
    // The two formulas given 1024 are the ones announced as truth values, one for 1 and one for 0.
    // The third has no such argument and must not be announced, though it is a formula result too.
    doc.sheet("Second").formulaNumber(1, 1, 1, 1024).formulaNumber(1, 2, 0, 1024).formulaNumber(1, 3, 5);
    doc.sheet("After \"quoted\"");
    return doc.streams();
}

TEST_F(WorkbookCalls, EverySheetOnceInDocumentOrderWithNameAndSize) {
    host::setOption(kOptionWorkbookCalls, 1);
    const std::string trace = Trace(MixedSheets());
    EXPECT_EQ(ExtensionLines(trace), (std::vector<std::string>{
                                         // Every name first, for formulas that refer to later sheets.
                                         "OutSheetName 0 \"Before\"",
                                         "OutSheetName 1 \"First\"",
                                         "OutSheetName 2 \"Between\"",
                                         "OutSheetName 3 \"Second\"",
                                         "OutSheetName 4 \"After \\\"quoted\\\"\"",
                                         "OutSheetEntry 0 0 0 0 \"Before\"",
                                         "OutSheetEntry 1 1 4 3 \"First\"",
                                         "OutSheetEntry 2 0 0 0 \"Between\"",
                                         "OutSheetEntry 3 1 4 2 \"Second\"",
                                         "OutBooleanCell",
                                         "OutBooleanCell",
                                         "OutSheetEntry 4 0 0 0 \"After \\\"quoted\\\"\"",
                                     }));
    // Where they stand: a sheet without cells before the next sheet's
    // announcement, a sheet with cells after its name, the last ones before
    // the document's end.
    const auto lines = TraceLines(trace);
    // Gives the place of the first line equal to the text. A line that occurs for several sheets
    // is found at its first appearance only.
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    // "OutSectionType 1 0 0" is found at its first appearance, so the entry of the empty first
    // sheet must stand directly before the first section is announced.
    EXPECT_EQ(at("OutSheetEntry 0 0 0 0 \"Before\"") + 1, at("OutSectionType 1 0 0"));
    EXPECT_EQ(at("OutSectionName \"First\"") + 1, at("OutSheetEntry 1 1 4 3 \"First\""));
    EXPECT_EQ(lines[at("OutSheetEntry 4 0 0 0 \"After \\\"quoted\\\"\"") + 1], "OutBreak 2 0");
}

TEST_F(WorkbookCalls, ATruthValueIsAnnouncedBeforeItsGeneralNumberCell) {
    host::setOption(kOptionWorkbookCalls, 1);
    const auto lines = TraceLines(Trace(MixedSheets()));
    std::vector<std::string> after;
    // The bound leaves room for the two lines read after the mark, the cell and its value.
    for (size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i] == "OutBooleanCell") after.push_back(lines[i + 1] + " / " + lines[i + 2]);
    // The cell and value calls are the ordinary ones for 1 and 0. The announcement comes in front
    // of them and replaces neither.
    EXPECT_EQ(after, (std::vector<std::string>{"OutDataCell 0 0 0 / OutDataValue 4 0 000000000000f03f 1",
                                               "OutDataCell 0 0 0 / OutDataValue 4 0 0000000000000000 0"}));
}

// With the option unset or 0, or for a host that registers none of the
// extension routines, the trace is the plain one byte for byte; with them,
// the extension lines are all that is added.
void ExpectOnlyAdded(const std::string& plainOf, const std::function<std::string(const TraceRun&)>& trace) {
    // Clears the option first, so the plain trace does not depend on what an earlier call or test
    // left set. Each later run is compared with this one.
    host::clearOption(kOptionWorkbookCalls);
    const std::string plain = trace({});
    host::setOption(kOptionWorkbookCalls, 0);
    EXPECT_EQ(trace({}), plain) << plainOf << ": option 0";
    host::setOption(kOptionWorkbookCalls, 1);
    EXPECT_EQ(trace(Withholding(ExtensionNumbers())), plain) << plainOf << ": none registered";
    const std::string extended = trace({});
    // Without this check a converter that made no extension calls at all would pass the comparison
    // below.
    EXPECT_NE(extended, plain) << plainOf;
    EXPECT_EQ(WithoutExtensionLines(extended), plain) << plainOf;
    // One routine registered: only its calls reach the host.
    std::vector<uint16_t> allButSheets = ExtensionNumbers();
    // Taking OutSheetEntry off the list of withheld routines leaves it as the only one registered.
    // It must be in the host's table, since erase needs an element to remove.
    allButSheets.erase(std::find(allButSheets.begin(), allButSheets.end(), kOutSheetEntry));
    const std::string sheetsOnly = trace(Withholding(allButSheets));
    for (const std::string& line : ExtensionLines(sheetsOnly))
        EXPECT_EQ(line.rfind("OutSheetEntry ", 0), 0u) << plainOf;
    host::clearOption(kOptionWorkbookCalls);
}

TEST_F(WorkbookCalls, OnlyAddedForAHostThatAsksAndRegisters) {
    const fx::StreamMap streams = MixedSheets();
    // The built document is checked before the samples are asked for, so this part runs even where
    // the sample files are absent.
    ExpectOnlyAdded("fixture", [&](const TraceRun& run) { return Trace(streams, run); });
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc");
    for (const char* name : {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc",
                             "example-calc52.sdc"}) {
        // The trace is made anew inside the function for each setting, because the option and the
        // registered routines are read during the conversion.
        ExpectOnlyAdded(name, [&](const TraceRun& run) { return TraceFile(SamplePath(name), run); });
    }
}

std::vector<std::string> SheetEntryLines(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : ExtensionLines(trace))
        if (line.rfind("OutSheetEntry ", 0) == 0) found.push_back(line);
    return found;
}

TEST_F(WorkbookCalls, TheSamplesSheets) {
    SKIP_WITHOUT_SAMPLES("example-calc52.sdc", "nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc");
    host::setOption(kOptionWorkbookCalls, 1);
    // The numbers are the sheet's index, whether it has cells, its rows and its columns. The two
    // unused sheets of this file give three zeros after the index.
    EXPECT_EQ(LinesStarting(TraceFile(SamplePath("example-calc52.sdc")), "OutSheetEntry"),
              (std::vector<std::string>{"OutSheetEntry 0 1 1 1 \"Tabelle1\"", "OutSheetEntry 1 0 0 0 \"Tabelle2\"",
                                        "OutSheetEntry 2 0 0 0 \"Tabelle3\""}));
    EXPECT_EQ(LinesStarting(TraceFile(SamplePath("nimp-calc31.sdc")), "OutSheetEntry"),
              (std::vector<std::string>{"OutSheetEntry 0 1 6 7 \"Table1\""}));
    for (const char* name : {"cellformats-calc4.sdc", "cellformats-calc5.sdc"}) {
        std::vector<std::string> names;
        const std::string trace = TraceFile(SamplePath(name));
        // Cuts each line at its first quote, so only the names and their order are compared and
        // not the sheets' sizes.
        for (const std::string& line : SheetEntryLines(trace)) names.push_back(line.substr(line.find('"')));
        EXPECT_EQ(names, (std::vector<std::string>{"\"Font\"", "\"Number Format\"", "\"Alignment\"",
                                                   "\"Protection\"", "\"Border\"", "\"Fill\""}))
            << name;
        // =TRUE() in Alignment E17 is the one truth value.
        const auto lines = TraceLines(trace);
        size_t booleans = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != "OutBooleanCell") continue;
            ++booleans;
            // The mark is followed by the cell and then by the value, hence two lines on; the
            // bytes are those of 1.0.
            EXPECT_EQ(lines[i + 2], "OutDataValue 4 0 000000000000f03f 1") << name;
        }
        EXPECT_EQ(booleans, 1u) << name;
        // Reads the cells from the trace with the extension lines removed, to show that the truth
        // value still arrives as the plain number 1. Index 2 is the third sheet, Alignment, and
        // the assertion guards that access.
        const auto sheets = Sheets(WithoutExtensionLines(trace));
        ASSERT_GE(sheets.size(), 3u);
        EXPECT_EQ(sheets[2].at("E17"), "1") << name;
    }
}

// ---- Column widths and row heights ----------------------------------------------

struct Run {
    // The number of neighbouring columns or rows, and the size or flags they share. A position is
    // not stored; it follows from the counts before it.
    uint16_t count, value;
};

// Each run is a 16-bit count followed by the value, which takes one byte in a list of flags and
// two in a list of sizes. {3, 0x20} as flags is 03 00 20, and {2, 2000} as a width is 02 00 D0 07.
fx::Bytes Runs(const std::vector<Run>& runs, bool flags) {
    fx::Bytes out;
    for (const Run& r : runs) {
        fx::Bytes part = fx::le16(r.count);
        out.insert(out.end(), part.begin(), part.end());
        if (flags) {
            out.push_back(uint8_t(r.value));
        } else {
            part = fx::le16(r.value);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return out;
}

struct Sizes {
    // The defaults form a valid record: the column lists each cover 256 columns (2 + 254 and 256),
    // and the row lists each cover 8192 rows (3 + 1 + 8188).
    std::vector<Run> widths = {{2, 2000}, {254, 1285}};
    std::vector<Run> columnFlags = {{256, 0}};
    std::vector<Run> heights = {{3, 255}, {1, 700}, {8188, 255}};
    std::vector<Run> rowFlags = {{3, 0}, {1, 0x20}, {8188, 0}};
    fx::Bytes extra;
    fx::Bytes Content() const {
        // The four lists follow each other without a length or an end mark, so a reader can find
        // the end of the column lists only by adding up the counts. That is why a wrong total
        // spoils everything after it.
        return fx::cat({Runs(widths, false), Runs(columnFlags, true), Runs(heights, false), Runs(rowFlags, true),
                        extra});
    }
};

std::string SizesTrace(const fx::Bytes& content) {
    fx::Document doc;
    auto& s = doc.sheet("s");
    s.number(0, 0, 1);
    // The sizes record is placed after the sheet's table. The content goes in as given, so callers
    // can pass one that is damaged or cut.
    s.sheet().afterTable.push_back(fx::recordChunk(0x4241, content));
    host::setOption(kOptionWorkbookCalls, 1);
    return Trace(doc.streams());
}

TEST_F(WorkbookCalls, ColumnWidthsAndRowHeightsInRuns) {
    // The calls name the first and last index of a run, both included and counted from 0. Widths
    // {2, 2000} and {254, 1285} become 0 to 1 and 2 to 255.
    const std::vector<std::string> expected = {
        "OutColumnWidths 0 1 2000", "OutColumnWidths 2 255 1285", "OutRowHeights 0 2 255",
        "OutRowHeights 3 3 700",    "OutRowHeights 4 8191 255"};
    // Then the runs of flags that are not 0, as the record has them.
    EXPECT_EQ(LinesStarting(SizesTrace(Sizes{}.Content()), "Out"),
              (std::vector<std::string>{"OutSheetName 0 \"s\"", "OutSheetEntry 0 1 1 1 \"s\"", expected[0],
                                        expected[1], expected[2], expected[3], expected[4], "OutRowFlags 3 3 32"}));
    Sizes flagged;
    // Runs of flags equal to 0 give no call but still move the position on: after {3, 0} the run
    // {2, 0x81} covers columns 3 to 4, shown as 129.
    flagged.columnFlags = {{3, 0}, {2, 0x81}, {251, 0}};
    flagged.rowFlags = {{1, 0x01}, {8190, 0}, {1, 0xFF}};
    EXPECT_EQ(LinesStarting(SizesTrace(flagged.Content()), "Out"),
              (std::vector<std::string>{"OutSheetName 0 \"s\"", "OutSheetEntry 0 1 1 1 \"s\"", expected[0],
                                        expected[1], expected[2], expected[3], expected[4], "OutColumnFlags 3 4 129",
                                        "OutRowFlags 0 0 1",
                                        "OutRowFlags 8191 8191 255"}));
    // The row total is whatever both row lists cover, the flags in runs of
    // their own.
    Sizes longer;
    // Both row lists cover 32000 rows, 31999 + 1 and 10 + 31990. They break at different rows, so
    // the heights must not be split where the flags change.
    longer.heights = {{31999, 300}, {1, 400}};
    longer.rowFlags = {{10, 0}, {31990, 0x20}};
    EXPECT_EQ(LinesStarting(SizesTrace(longer.Content()), "OutRowHeights"),
              (std::vector<std::string>{"OutRowHeights 0 31998 300", "OutRowHeights 31999 31999 400"}));
}

TEST_F(WorkbookCalls, ASizesRecordThatDoesNotReadWholeGivesNoSizes) {
    struct Damage {
        const char* what;
        std::function<void(Sizes&)> apply;
    };
    // Each case changes one thing in an otherwise valid record, and any of them must suppress all
    // four kinds of call, the lists before the damage included. In the run of no columns the total
    // is still 256, so the zero count alone has to be noticed.
    const std::vector<Damage> damages = {
        {"widths cover 255 columns", [](Sizes& s) { s.widths = {{2, 2000}, {253, 1285}}; }},
        {"widths cover 257 columns", [](Sizes& s) { s.widths = {{2, 2000}, {255, 1285}}; }},
        {"a run of no columns", [](Sizes& s) { s.widths = {{0, 9}, {2, 2000}, {254, 1285}}; }},
        {"column flags short", [](Sizes& s) { s.columnFlags = {{255, 0}}; }},
        {"row flags cover fewer rows", [](Sizes& s) { s.rowFlags = {{8191, 0}}; }},
        {"row flags cover more rows", [](Sizes& s) { s.rowFlags = {{8193, 0}}; }},
        {"bytes after the row flags", [](Sizes& s) { s.extra = {0}; }},
        {"no row lists", [](Sizes& s) { s.heights.clear(), s.rowFlags.clear(); }},
    };
    for (const Damage& d : damages) {
        Sizes sizes;
        d.apply(sizes);
        const std::string trace = SizesTrace(sizes.Content());
        for (const char* call : {"OutColumnWidths", "OutRowHeights", "OutColumnFlags", "OutRowFlags"})
            EXPECT_TRUE(LinesStarting(trace, call).empty()) << d.what << ": " << call;
        // The sheet itself must still come through: a sizes record that is refused costs the sizes
        // and nothing else.
        EXPECT_EQ(LinesStarting(trace, "OutSheetEntry").size(), 1u) << d.what;
    }
    // Cut anywhere: never a size, never a read outside the record.
    const fx::Bytes whole = Sizes{}.Content();
    // Tries each proper prefix of the 32 bytes, the empty one included. A cut at 29 falls between
    // two runs, so each run left reads well, but the flags then cover 4 rows against 8192 in the
    // heights.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string trace = SizesTrace(fx::Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_TRUE(LinesStarting(trace, "OutRowHeights").empty()) << cut;
        EXPECT_TRUE(LinesStarting(trace, "OutRowFlags").empty()) << cut;
    }
}

TEST_F(WorkbookCalls, TheSamplesSizes) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc");
    host::setOption(kOptionWorkbookCalls, 1);
    // nimp: row 5 35 pt, row 6 10 pt, the rest 297 twips, in 8192 rows.
    EXPECT_EQ(LinesStarting(TraceFile(SamplePath("nimp-calc31.sdc")), "OutRowHeights"),
              (std::vector<std::string>{"OutRowHeights 0 3 297", "OutRowHeights 4 4 700", "OutRowHeights 5 5 200",
                                        "OutRowHeights 6 8191 297"}));
    // The two rows whose heights were set by hand.
    EXPECT_EQ(LinesStarting(TraceFile(SamplePath("nimp-calc31.sdc")), "OutRowFlags"),
              (std::vector<std::string>{"OutRowFlags 4 5 32"}));
    for (const char* name : {"cellformats-calc4.sdc", "cellformats-calc5.sdc"}) {
        const std::string trace = TraceFile(SamplePath(name));
        const auto widths = LinesStarting(trace, "OutColumnWidths");
        // Number Format: A 2771 twips, B:C 1913; widths of each sheet cover 256 columns.
        EXPECT_NE(std::find(widths.begin(), widths.end(), "OutColumnWidths 0 0 2771"), widths.end()) << name;
        EXPECT_NE(std::find(widths.begin(), widths.end(), "OutColumnWidths 1 2 1913"), widths.end()) << name;
        size_t sheetsCovered = 0;
        // Counts the runs whose last column is 255, the end of the 256 columns. Each sheet has one
        // such run, hence six. The space after the number keeps a width of 255 from being counted,
        // as that would end the line.
        for (const std::string& w : widths) sheetsCovered += w.rfind(" 255 ") != std::string::npos;
        EXPECT_EQ(sheetsCovered, 6u) << name;
        // Alignment row 27: 90 pt.
        const auto heights = LinesStarting(trace, "OutRowHeights");
        // Sheet rows count from 1 and the calls from 0, so row 27 is 26. A point is 20 twips,
        // which makes 90 pt 1800.
        EXPECT_NE(std::find(heights.begin(), heights.end(), "OutRowHeights 26 26 1800"), heights.end()) << name;
    }
}

// ---- Cell styles, style runs and merged areas ------------------------------------

fx::Bytes Str(const std::string& text) {
    // The length comes first in 16 bits and no terminator follows: "Arial" starts with 05 00.
    fx::Bytes out = fx::le16(uint16_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

fx::Bytes Colour(uint32_t rgb) {
    // Red, green and blue follow a leading 0x8000 word, each widened from 8 to 16 bits.
    // Multiplying by 257 repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080, and the
    // high byte gives back the original channel.
    auto channel = [&](int shift) { return fx::le16(uint16_t(((rgb >> shift) & 0xFF) * 257)); };
    return fx::cat({fx::le16(0x8000), channel(16), channel(8), channel(0)});
}

// The index is what the last number of a SetEntry refers to; kFont1, for example, picks the font
// item with index 1.
fx::PoolItem Item(uint16_t index, fx::Bytes content) { return fx::PoolItem{index, 1, std::move(content)}; }

// A border line: number (0 top, 1 left, 2 right, 3 bottom), colour, outer and inner width.
fx::Bytes Line(uint8_t number, uint32_t rgb, uint16_t outer, uint16_t inner = 0) {
    // In an OutCellStyle line the two widths share one field, the outer in the low 16 bits and the
    // inner above it. Outer 20 and inner 20 are expected as 20 | 20 << 16, and an outer width
    // alone as itself.
    return fx::cat({{number}, Colour(rgb), fx::le16(outer), fx::le16(inner), fx::le16(0)});
}

// The named styles record: its count at offset 22, the styles from 28.
struct Named {
    std::string name, parent;
    std::vector<fx::SetEntry> entries;
    // Both styles that the cell sets name, "Standard" and "Bold", use this default. StyledDocument
    // gives 8 to "Page", whose bold entry must not appear in any cell style.
    uint16_t family = 2;
};
fx::Chunk NamedStyles(const std::vector<Named>& styles) {
    fx::Bytes content(22, 0);
    fx::Bytes count = fx::le16(uint16_t(styles.size()));
    content.insert(content.end(), count.begin(), count.end());
    // Fills up with zeros to offset 28, so that the first style starts there whatever the count
    // is.
    content.resize(28, 0);
    for (const Named& n : styles) {
        // A style begins with its name, its parent's name and its own name again, then the family,
        // eight zero bytes and the number of entries. Names and entries vary in length, so a wrong
        // count here would shift every style that follows.
        fx::Bytes head = fx::cat({Str(n.name), Str(n.parent), Str(n.name), fx::le16(n.family), fx::Bytes(8, 0),
                                  fx::le16(uint16_t(n.entries.size()))});
        content.insert(content.end(), head.begin(), head.end());
        for (const fx::SetEntry& e : n.entries) {
            fx::Bytes entry = fx::cat({fx::le16(e.which), fx::le16(e.slot), fx::le16(e.index)});
            content.insert(content.end(), entry.begin(), entry.end());
        }
        // These six zero bytes belong to each style, after its entries; the next style starts
        // right behind them.
        content.resize(content.size() + 6, 0);
    }
    return fx::recordChunk(0x4212, content);
}

// An entry is written as which, slot, index, while the pool arrays below begin with the slot.
// kMissingFont asks for font item 7 and the pool holds only 0 and 1, so it must be treated as if
// no font were given.
constexpr fx::SetEntry kFont0{100, 10007, 0}, kFont1{100, 10007, 1}, kHeight0{101, 10015, 0},
    kHeight1{101, 10015, 1}, kBold{102, 10009, 0}, kRed{108, 10017, 0}, kFill{142, 10001, 0},
    kNoFill{142, 10001, 1}, kCentre{128, 10226, 0}, kBorder{144, 10024, 0}, kMerge{138, 138, 0},
    kMissingFont{100, 10007, 7};

fx::ItemPool StylePool(bool withNumberFormats = true) {
    fx::ItemPool pool;
    // Item 0 is the font of the attribute set "Standard" and item 1 that of the named style
    // "Standard". The different names show in the trace which of the two was used.
    pool.arrays.push_back({10007, 100, 0, {Item(0, fx::cat({{0, 2, 1}, Str("Arial"), Str("")})),
                                           Item(1, fx::cat({{0, 2, 1}, Str("Courier New"), Str("")}))}});
    pool.arrays.push_back({10015, 101, 0, {Item(0, fx::cat({fx::le16(200), fx::le16(100), fx::le16(13)})),
                                           Item(1, fx::cat({fx::le16(360), fx::le16(100), fx::le16(13)}))}});
    pool.arrays.push_back({10009, 102, 0, {Item(0, {8})}});
    pool.arrays.push_back({10017, 108, 0, {Item(0, Colour(0xFF0000))}});
    // The two fills differ in colour and in the byte after the colours: 1 gives a background, 0
    // gives none.
    pool.arrays.push_back({10001, 142, 0, {Item(0, fx::cat({{0}, Colour(0x0000FF), Colour(0x0000FF), {1, 0, 0, 0}})),
                                           Item(1, fx::cat({{0}, Colour(0xFFFFFF), Colour(0xFFFFFF), {0, 0, 0, 0}}))}});
    pool.arrays.push_back({10226, 128, 0, {Item(0, fx::le16(2))}});
    // Only the top, right and bottom lines are present, so the fields of the left one must be
    // reported as not given. The closing 4 lies outside the line numbers 0 to 3.
    pool.arrays.push_back({10024, 144, 0, {Item(0, fx::cat({fx::le16(0), Line(0, 0, 20), Line(2, 0xFF0000, 50),
                                                            Line(3, 0x00FF00, 20, 20), {4}}))}});
    // Two columns by three rows, counted from the cell that has the attribute. At column 0 and row
    // 2 this gives the area 0 2 1 4.
    pool.arrays.push_back({138, 138, 0, {Item(0, fx::cat({fx::le16(2), fx::le16(3)}))}});
    if (withNumberFormats) pool.numberFormats({{0, 0}});
    // This array has to be added last, because the case "no attribute sets" removes it by dropping
    // the last array of the pool.
    pool.attributeSets({
        fx::attributeSetItem(0, "Standard", {kFont0, kHeight0}),
        fx::attributeSetItem(1, "Bold", {kBold, kRed, kCentre, kBorder}),
        fx::attributeSetItem(2, "", {kMerge, kFill}),
        fx::attributeSetItem(3, "Standard", {kNoFill, kMissingFont}),
    });
    return pool;
}

struct StyledDocument {
    fx::ItemPool pool = StylePool();
    // "Bold" has no entries of its own and names "Standard" as its parent, so a font or height
    // looked up in it has to come from there.
    std::optional<fx::Chunk> named =
        NamedStyles({{"Standard", "", {kFont1, kHeight1}}, {"Bold", "Standard", {}}, {"Page", "", {kBold}, 8}});
    // Each run gives its last row and its set, starting after the run before. Rows 0 to 1 have set
    // 1, row 2 set 2, rows 3 to 4 the default 0xFFFE and row 5 set 3. Rows with the default give
    // no OutStyleRun line.
    std::vector<fx::AttrRun> runs = {{1, 1}, {2, 2}, {4, 0xFFFE}, {5, 3}};
};

std::string StyledTrace(const StyledDocument& d) {
    fx::Document doc;
    auto& s = doc.sheet("s");
    for (uint16_t row = 0; row <= 5; ++row) s.number(0, row, row);
    s.number(1, 0, 9);
    s.blockRecord(0, fx::attributeRunsRecord(d.runs));
    // Row 0 of the second column uses set 1 again, to show that a style already described is not
    // described twice. The default then runs on to row 9, past the last cell.
    s.blockRecord(1, fx::attributeRunsRecord({{0, 1}, {9, 0xFFFE}}));
    // The pool goes in ahead of the named styles, whose entries refer to its items by slot and
    // index.
    doc.styles.before.push_back(d.pool.record());
    if (d.named) doc.styles.before.push_back(*d.named);
    host::setOption(kOptionWorkbookCalls, 1);
    return Trace(doc.streams());
}

// An OutCellStyle line from the fields that are given.
std::string StyleLine(uint32_t number, std::map<int, uint32_t> given, const char* font) {
    std::string line = "OutCellStyle " + std::to_string(number);
    // Starts at 1 because the style's number, already written, takes the first place. Each field
    // missing from the map is written as SDC_STYLE_NOT_GIVEN, so a test lists only the fields it
    // expects.
    for (int f = 1; f < kStyleFieldCount; ++f)
        line += " " + std::to_string(given.count(f) ? given[f] : SDC_STYLE_NOT_GIVEN);
    if (font) line += std::string(" \"") + font + "\"";
    return line;
}

// An item is looked for in the cell's set, then in the named style the set refers to, then in that
// style's parents. Each description stands before the first run that uses it, and a merged area
// follows the run of the cell it starts from. The default style comes first, directly after the
// sheet's entry.
TEST_F(WorkbookCalls, EachStyleDescribedOnceBeforeItsRunsWithItsMergedAreas) {
    const auto lines = LinesStarting(StyledTrace({}), "Out");
    const std::vector<std::string> expected = {
        "OutSheetName 0 \"s\"",
        "OutSheetEntry 0 1 6 2 \"s\"",
        // The default attributes: the style "Standard".
        StyleLine(0xFFFE, {{kStyleFieldFontHeight, 360}}, "Courier New"),
        // Set 1 takes its font from "Bold", which takes it from its parent.
        StyleLine(1, {{kStyleFieldFontHeight, 360}, {kStyleFieldWeight, 8}, {kStyleFieldColour, 0xFF0000},
                      {kStyleFieldHorizontal, 2}, {kStyleFieldBorderTop, 0}, {kStyleFieldBorderTop + 1, 20},
                      {kStyleFieldBorderRight, 0xFF0000}, {kStyleFieldBorderRight + 1, 50},
                      {kStyleFieldBorderBottom, 0x00FF00}, {kStyleFieldBorderBottom + 1, 20 | 20 << 16}},
                  "Courier New"),
        "OutStyleRun 0 0 1 1",
        // A set without a cell style: the pool's own font and height.
        StyleLine(2, {{kStyleFieldFontHeight, 200}, {kStyleFieldBackground, 0x0000FF}}, "Times New Roman"),
        "OutStyleRun 0 2 2 2",
        "OutMergedRange 0 2 1 4",
        // No fill, and a font item the pool does not hold: the style's own.
        StyleLine(3, {{kStyleFieldFontHeight, 360}}, "Courier New"),
        "OutStyleRun 0 5 5 3",
        "OutStyleRun 1 0 0 1",  // described already
    };
    // Column widths and row heights are left out of the comparison, since the document sets none
    // of its own and they have tests elsewhere. The order of the other lines is kept.
    std::vector<std::string> styleLines;
    for (const std::string& l : lines)
        if (l.rfind("OutColumnWidths", 0) != 0 && l.rfind("OutRowHeights", 0) != 0) styleLines.push_back(l);
    EXPECT_EQ(styleLines, expected);
}

TEST_F(WorkbookCalls, APoolWithoutNumberFormatsStillGivesEveryOtherItem) {
    // A document whose cells use no number format has no array of them: its
    // fonts, fills, alignment, borders and merged areas come out all the same.
    StyledDocument without;
    without.pool = StylePool(false);
    const auto styleLines = [](const StyledDocument& d) {
        std::vector<std::string> lines;
        for (const std::string& l : LinesStarting(StyledTrace(d), "Out"))
            if (l.rfind("OutCellStyle", 0) == 0 || l.rfind("OutStyleRun", 0) == 0 || l.rfind("OutMerged", 0) == 0)
                lines.push_back(l);
        return lines;
    };
    const auto lines = styleLines(without);
    // Four descriptions, four runs and one merged area. The count is checked separately because
    // two empty lists would also be equal to each other.
    EXPECT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines, styleLines({}));
}

TEST_F(WorkbookCalls, ThePoolsDefaultsStandWhereNoItemGivesTheKind) {
    // A set without a cell style and "Standard" without a font: the pool's
    // default font where the defaults record has one, else its own (Times
    // New Roman, 10 pt); an item of the set or style comes first.
    StyledDocument d;
    // "Bold" is missing from this record, so set 1 has no style to inherit from, and "Standard"
    // now gives a height but no font.
    d.named = NamedStyles({{"Standard", "", {kHeight1}}});
    const std::string withoutDefaults = LinesStarting(StyledTrace(d), "OutCellStyle 2 ").at(0);
    EXPECT_EQ(withoutDefaults, StyleLine(2, {{kStyleFieldFontHeight, 200}, {kStyleFieldBackground, 0x0000FF}},
                                         "Times New Roman"));
    // The default items give a font and a weight but no height. Styles without a height item thus
    // keep 200 while their font changes to Tahoma.
    d.pool.defaultItems = {{10007, 100, fx::cat({{5, 2, 1}, Str("Tahoma"), Str("")})},
                           {10020, 109, fx::le16(1036)},  // a language: no kind of ours
                           {10009, 102, {8}}};
    // Set 3 asks for a font the pool lacks and "Standard" names none, so it too ends at the
    // default, Tahoma. Its height is still 360, as the style comes before the pool's defaults.
    const auto lines = LinesStarting(StyledTrace(d), "OutCellStyle ");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         StyleLine(0xFFFE, {{kStyleFieldFontHeight, 360}, {kStyleFieldWeight, 8}}, "Tahoma"),
                         // (its style "Bold" is not among the named styles here)
                         StyleLine(1, {{kStyleFieldFontHeight, 200}, {kStyleFieldWeight, 8}, {kStyleFieldColour, 0xFF0000},
                                       {kStyleFieldHorizontal, 2}, {kStyleFieldBorderTop, 0}, {kStyleFieldBorderTop + 1, 20},
                                       {kStyleFieldBorderRight, 0xFF0000}, {kStyleFieldBorderRight + 1, 50},
                                       {kStyleFieldBorderBottom, 0x00FF00}, {kStyleFieldBorderBottom + 1, 20 | 20 << 16}},
                                   "Tahoma"),
                         StyleLine(2, {{kStyleFieldFontHeight, 200}, {kStyleFieldWeight, 8}, {kStyleFieldBackground, 0x0000FF}},
                                   "Tahoma"),
                         StyleLine(3, {{kStyleFieldFontHeight, 360}, {kStyleFieldWeight, 8}}, "Tahoma"),
                     }));
}

TEST_F(WorkbookCalls, StylesThatDoNotReadGiveLessNeverMore) {
    struct Damage {
        const char* what;
        std::function<void(StyledDocument&)> apply;
        std::vector<std::string> styleNumbers;  // the OutCellStyle lines' numbers, in order
    };
    // 65534 is 0xFFFE, the default style. The second column still has its run of set 1, so "1"
    // stays in the list even where the first column's runs cannot be used, as with set 40. Only
    // without a pool is no style described at all.
    const std::vector<Damage> damages = {
        {"no named styles: nothing is inherited, the default has no items",
         [](StyledDocument& d) { d.named.reset(); }, {"65534", "1", "2", "3"}},
        {"a parent that names itself", [](StyledDocument& d) {
             // Both styles are their own parent, so the walk up the parents has to stop by itself;
             // otherwise the conversion would not end.
             d.named = NamedStyles({{"Standard", "Standard", {kFont1}}, {"Bold", "Bold", {}}});
         }, {"65534", "1", "2", "3"}},
        {"named styles cut short", [](StyledDocument& d) { d.named = fx::recordChunk(0x4212, fx::Bytes(30, 0xFF)); },
         {"65534", "1", "2", "3"}},
        {"runs whose rows go back", [](StyledDocument& d) { d.runs = {{3, 1}, {2, 2}}; }, {"65534", "1"}},
        {"a run of a set the pool lacks", [](StyledDocument& d) { d.runs = {{5, 40}}; }, {"65534", "1"}},
        {"a defaults record that does not read", [](StyledDocument& d) {
             // After the three leading bytes the font's name needs a 16-bit length, but a single
             // byte is left.
             d.pool.defaultItems = {{10007, 100, fx::Bytes{0, 2, 1, 0xFF}}};
         }, {"65534", "1", "2", "3"}},
        // Every cell has the default style, as in the Calc 3.1 and 5.2 files.
        {"no attribute sets", [](StyledDocument& d) { d.pool.arrays.resize(d.pool.arrays.size() - 1); }, {"65534"}},
        {"no item pool", [](StyledDocument& d) { d.pool.arrays.clear(); d.pool.version = 99; }, {}},
    };
    for (const Damage& damage : damages) {
        StyledDocument d;
        damage.apply(d);
        std::vector<std::string> numbers;
        // "OutCellStyle " is 13 characters long, so this takes the text from there up to the next
        // space, such as "65534".
        for (const std::string& line : LinesStarting(StyledTrace(d), "OutCellStyle "))
            numbers.push_back(line.substr(13, line.find(' ', 13) - 13));
        EXPECT_EQ(numbers, damage.styleNumbers) << damage.what;
    }
}

// Five styles over four number formats: a key the table holds (in the
// table's language), one it holds in a language of its own, two built-in
// keys it leaves out (one whose code is known, one whose is not), and a
// style sharing the first key.
std::vector<std::string> NumberFormatLines(const fx::FormatTable& table) {
    constexpr uint16_t kWhich = fx::kNumberFormatWhich;
    fx::ItemPool pool;
    // Each pair is an item's index and its format key. 5010 and 5020 are the two keys that
    // FrenchTable leaves out.
    pool.numberFormats({{0, 100}, {1, 5010}, {2, 5020}, {3, 200}});
    std::vector<fx::PoolItem> sets;
    // i % 4 gives set 4 the same item as set 0. There are five styles but four formats, and key
    // 100 must still be reported once.
    for (uint16_t i = 0; i < 5; ++i)
        sets.push_back(fx::attributeSetItem(i, "", {{kWhich, fx::kNumberFormatSlot, uint16_t(i % 4)}}));
    pool.attributeSets(sets);
    fx::Document doc;
    auto& s = doc.sheet("s");
    for (uint16_t row = 0; row <= 4; ++row) s.number(0, row, row);
    // Row n gets set n, so the styles, and with them the formats, are first met in the order of
    // the sets.
    s.blockRecord(0, fx::attributeRunsRecord({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    doc.styles.before.push_back(pool.record());
    // The table goes into the document's prologue and the pool into its styles. The two are joined
    // only by the format keys.
    doc.prologue.push_back(table.record());
    host::setOption(kOptionWorkbookCalls, 1);
    return LinesStarting(Trace(doc.streams()), "OutNumberFormat ");
}

fx::FormatTable FrenchTable() {
    fx::FormatTable t;
    // Holds for the entries that name no language, so key 100 is reported with 1036; the entry for
    // key 200 has 1033 of its own.
    t.language1 = 1036;
    t.entries = {{0, "Standard", fx::format_type::kNumber},
                 {100, "JJ/MM/AAAA", fx::format_type::kDate | fx::format_type::kUser},
                 {200, "#,##0.00", fx::format_type::kNumber | fx::format_type::kUser}};
    t.entries[2].language = 1033;
    return t;
}

TEST_F(WorkbookCalls, EachNumberFormatOnceWithItsCodeBeforeTheFirstStyleOfIt) {
    const std::string notGiven = std::to_string(SDC_STYLE_NOT_GIVEN);
    // The order is that of first use by a style, not that of the table, where 200 directly follows
    // 100. Key 5020 has neither a language nor a code, so its line ends with the value for "not
    // given".
    EXPECT_EQ(NumberFormatLines(FrenchTable()), (std::vector<std::string>{
                                                    "OutNumberFormat 100 3 1036 \"JJ/MM/AAAA\"",
                                                    "OutNumberFormat 5010 128 1033 \"0%\"",
                                                    "OutNumberFormat 5020 8 " + notGiven,
                                                    "OutNumberFormat 200 17 1033 \"#,##0.00\"",
                                                }));
    // After an entry that does not read, the keys are unknown: no call.
    fx::FormatTable damaged = FrenchTable();
    // The new entry goes between those of 100 and 200. Key 100 has been read by then and is kept,
    // while 200 behind the damage is lost, and the built-in keys are not reported either.
    damaged.entries.insert(damaged.entries.begin() + 2, fx::FormatEntry{150, "0", fx::format_type::kNumber});
    damaged.entries[2].zero = 1;
    EXPECT_EQ(NumberFormatLines(damaged), (std::vector<std::string>{"OutNumberFormat 100 3 1036 \"JJ/MM/AAAA\""}));
}

TEST_F(WorkbookCalls, CodesComeWholeWhateverTheirLength) {
    // Longer together than the room a code of each key's usual length
    // would leave: every code still comes whole, the built-in ones too.
    fx::FormatTable t = FrenchTable();
    // Long enough that a buffer of a fixed, ordinary size would cut the code. The trace escapes
    // the quotes around the label, which is why they have backslashes in the expected lines.
    const std::string label(10000, 'x');
    t.entries[1].code = "JJ/MM/AAAA\"" + label + "\"";
    t.entries[2].code = "#,##0.00\"" + std::string(300, 'y') + "\"";
    EXPECT_EQ(NumberFormatLines(t), (std::vector<std::string>{
                                        "OutNumberFormat 100 3 1036 \"JJ/MM/AAAA\\\"" + label + "\\\"\"",
                                        "OutNumberFormat 5010 128 1033 \"0%\"",
                                        "OutNumberFormat 5020 8 " + std::to_string(SDC_STYLE_NOT_GIVEN),
                                        "OutNumberFormat 200 17 1033 \"#,##0.00\\\"" + std::string(300, 'y') + "\\\"\"",
                                    }));
}

// The parts a code's entry keeps, each a text and its kind; kinds as the
// files have them (keywords by number, separators and digits below 0).
constexpr int16_t kText = -1, kBracket = -2, kDigits = -5, kDecimal = -6, kThousands = -7, kDateSep = -18,
                  kTimeSep = -19, kSecondsPoint = -20, kRaw = 0;

fx::SubFormat Parts(std::vector<std::pair<std::string, int16_t>> parts, std::string colour = "") {
    fx::SubFormat sub;
    sub.symbols = std::move(parts);
    sub.colour = std::move(colour);
    return sub;
}

TEST_F(WorkbookCalls, CodesRebuiltFromTheirPartsInEnglishWhateverTheirLanguage) {
    // Two parts, for positive and for negative numbers, that differ in the leading minus and the
    // colour. The separators are the German ones, a point for thousands and a comma for decimals,
    // and must be exchanged in the result.
    const auto germanNumber = [](const char* colour) {
        return std::vector<fx::SubFormat>{
            Parts({{"#", kDigits}, {".", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits}}),
            Parts({{"-", kText}, {"#", kDigits}, {".", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits}},
                  colour)};
    };
    struct Case {
        const char* what;
        std::string code;
        std::vector<fx::SubFormat> subs;
        uint16_t op1;
        std::string expected;  // the OutNumberFormat line of key 100
        uint16_t version = 14;
    };
    // The language in the expected line shows which way was taken: 1033 with a code rebuilt from
    // its parts, or 1031 with the code exactly as the table has it. One part that cannot be used
    // is enough to fall back for the whole code, so the two are not mixed.
    const std::vector<Case> cases = {
        {"a German date", "TT.MM.JJJJ",
         {Parts({{"TT", 17}, {".", kDateSep}, {"MM", 7}, {".", kDateSep}, {"JJJJ", 21}})}, 0,
         "OutNumberFormat 100 3 1033 \"DD.MM.YYYY\""},
        {"a negative part in a colour of the workbook's", "#.##0,00;[RED]-#.##0,00", germanNumber("RED"), 6,
         "OutNumberFormat 100 3 1033 \"#,##0.00;[Red]-#,##0.00\""},
        {"a colour of another name left out", "#.##0,00;[ROT]-#.##0,00", germanNumber("ROT"), 6,
         "OutNumberFormat 100 3 1033 \"#,##0.00;-#,##0.00\""},
        {"elapsed hours and hundredths", "[HH]:MM:SS,00",
         {Parts({{"[", kBracket}, {"HH", 11}, {"]", kBracket}, {":", kTimeSep}, {"MM", 5}, {":", kTimeSep},
                 {"SS", 13}, {",", kSecondsPoint}, {"00", kDigits}})}, 0,
         "OutNumberFormat 100 3 1033 \"[HH]:MM:SS.00\""},
        {"a currency bracket kept, literal text quoted", "0 [$\x80-407] kg",
         {Parts({{"0", kDigits}, {" ", kText}, {"[$", kRaw}, {"\x80", kText}, {"-407", kRaw}, {"]", kRaw},
                 {" kg", kText}})}, 0,
         // (the trace escapes the sign beyond ASCII and the quotes)
         R"(OutNumberFormat 100 3 1033 "0 [$\x80-407]\" kg\"")"},
        {"a table of version 12 (Calc 5.2), its seconds' point as text", "[HH]:MM:SS.00",
         {Parts({{"[", kBracket}, {"HH", 11}, {"]", kBracket}, {":", kText}, {"MM", 5}, {":", kText}, {"SS", 13},
                 {".", kText}, {"00", kDigits}})}, 0,
         "OutNumberFormat 100 3 1033 \"[HH]:MM:SS.00\"", 12},
        {"a keyword with no English spelling: the code as written", "#.##0 CCC",
         {Parts({{"#", kDigits}, {".", kThousands}, {"##0", kDigits}, {" ", kText}, {"CCC", 24}})}, 0,
         "OutNumberFormat 100 3 1031 \"#.##0 CCC\""},
        {"a part longer than the filter keeps: the code as written", "0",
         {Parts({{std::string(100, '0'), kDigits}})}, 0, "OutNumberFormat 100 3 1031 \"0\""},
        {"a limit of its own: the code as written", "[>100]0", {Parts({{"0", kDigits}})}, 5,
         "OutNumberFormat 100 3 1031 \"[>100]0\""},
    };
    for (const Case& c : cases) {
        fx::FormatTable t;
        t.version = c.version;
        t.language1 = 1031;
        // All cases share the type date and user, including those that are plain numbers, so the
        // expected lines all have 3 after the key.
        t.entries = {{100, c.code, fx::format_type::kDate | fx::format_type::kUser}};
        // Parts not given by the case keep the entry's defaults; the position decides which
        // section of the code a part belongs to.
        for (size_t i = 0; i < c.subs.size(); ++i) t.entries[0].sub[i] = c.subs[i];
        t.entries[0].op1 = c.op1;
        const auto lines = NumberFormatLines(t);
        ASSERT_FALSE(lines.empty()) << c.what;
        // Only the first line is compared. NumberFormatLines also uses other keys, whose lines may
        // follow, while key 100 belongs to the first row's style.
        EXPECT_EQ(lines[0], c.expected) << c.what;
    }
}

TEST_F(WorkbookCalls, TheSamplesMergedAreas) {
    SKIP_WITHOUT_SAMPLES("cellformats-calc4.sdc", "cellformats-calc5.sdc");
    host::setOption(kOptionWorkbookCalls, 1);
    for (const char* name : {"cellformats-calc4.sdc", "cellformats-calc5.sdc"}) {
        auto merges = LinesStarting(TraceFile(SamplePath(name)), "OutMergedRange");
        // Sorting makes the comparison independent of the order in which the areas are met. It
        // sorts as text, so the expected list has to be in that order too. Each line gives first
        // column, first row, last column and last row from 0: F11:G11 is 5 10 6 10.
        std::sort(merges.begin(), merges.end());
        // Alignment F11:G11, F13:G13, B40:B41, D40:E40, G40:H41, B43:B44, D43:E43, G43:H44.
        EXPECT_EQ(merges, (std::vector<std::string>{"OutMergedRange 1 39 1 40", "OutMergedRange 1 42 1 43",
                                                    "OutMergedRange 3 39 4 39", "OutMergedRange 3 42 4 42",
                                                    "OutMergedRange 5 10 6 10", "OutMergedRange 5 12 6 12",
                                                    "OutMergedRange 6 39 7 40", "OutMergedRange 6 42 7 43"}))
            << name;
    }
}

}  // namespace
}  // namespace sdc::test
