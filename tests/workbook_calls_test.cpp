// The workbook extension calls (option 115): every sheet with its name and
// size, truth values; that they are made only for a host that asks and
// registered them, and that they only ever add lines to a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "filter_harness.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class WorkbookCalls : public ::testing::Test {
protected:
    void TearDown() override { host::clearOption(kOptionWorkbookCalls); }
};

std::vector<std::string> LinesOf(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsExtensionLine(const std::string& line) {
    return line.rfind("OutSheetEntry ", 0) == 0 || line == "OutBooleanCell" || line.rfind("OutFormula ", 0) == 0;
}

std::vector<std::string> ExtensionLines(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : LinesOf(trace))
        if (IsExtensionLine(line)) found.push_back(line);
    return found;
}

std::string WithoutExtensionLines(const std::string& trace) {
    std::string rest;
    for (const std::string& line : LinesOf(trace))
        if (!IsExtensionLine(line)) rest += line + "\n";
    return rest;
}

TraceRun Withholding(std::vector<uint16_t> numbers) {
    TraceRun run;
    run.driver.withheldRoutines = std::move(numbers);
    return run;
}

// Sheets without cells before, between and after the two with cells.
fx::StreamMap MixedSheets() {
    fx::Document doc;
    doc.sheet("Before");
    doc.sheet("First").number(0, 0, 1).text(2, 3, "x");
    doc.sheet("Between");
    doc.sheet("Second").formulaNumber(1, 1, 1, 1024).formulaNumber(1, 2, 0, 1024).formulaNumber(1, 3, 5);
    doc.sheet("After \"quoted\"");
    return doc.streams();
}

TEST_F(WorkbookCalls, EverySheetOnceInDocumentOrderWithNameAndSize) {
    host::setOption(kOptionWorkbookCalls, 1);
    const std::string trace = Trace(MixedSheets());
    EXPECT_EQ(ExtensionLines(trace), (std::vector<std::string>{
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
    const auto lines = LinesOf(trace);
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_EQ(at("OutSheetEntry 0 0 0 0 \"Before\"") + 1, at("OutSectionType 1 0 0"));
    EXPECT_EQ(at("OutSectionName \"First\"") + 1, at("OutSheetEntry 1 1 4 3 \"First\""));
    EXPECT_EQ(lines[at("OutSheetEntry 4 0 0 0 \"After \\\"quoted\\\"\"") + 1], "OutBreak 2 0");
}

TEST_F(WorkbookCalls, ATruthValueIsAnnouncedBeforeItsGeneralNumberCell) {
    host::setOption(kOptionWorkbookCalls, 1);
    const auto lines = LinesOf(Trace(MixedSheets()));
    std::vector<std::string> after;
    for (size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i] == "OutBooleanCell") after.push_back(lines[i + 1] + " / " + lines[i + 2]);
    EXPECT_EQ(after, (std::vector<std::string>{"OutDataCell 0 0 0 / OutDataValue 4 0 000000000000f03f 1",
                                               "OutDataCell 0 0 0 / OutDataValue 4 0 0000000000000000 0"}));
}

// With the option unset or 0, or for a host that registers none of the
// extension routines, the trace is the plain one byte for byte; with them,
// the extension lines are all that is added.
void ExpectOnlyAdded(const std::string& plainOf, const std::function<std::string(const TraceRun&)>& trace) {
    host::clearOption(kOptionWorkbookCalls);
    const std::string plain = trace({});
    host::setOption(kOptionWorkbookCalls, 0);
    EXPECT_EQ(trace({}), plain) << plainOf << ": option 0";
    host::setOption(kOptionWorkbookCalls, 1);
    EXPECT_EQ(trace(Withholding({kOutSheetEntry, kOutBooleanCell, kOutFormula})), plain) << plainOf << ": none registered";
    const std::string extended = trace({});
    EXPECT_NE(extended, plain) << plainOf;
    EXPECT_EQ(WithoutExtensionLines(extended), plain) << plainOf;
    // One routine registered: only its calls reach the host.
    const std::string sheetsOnly = trace(Withholding({kOutBooleanCell, kOutFormula}));
    for (const std::string& line : ExtensionLines(sheetsOnly))
        EXPECT_EQ(line.rfind("OutSheetEntry ", 0), 0u) << plainOf;
    host::clearOption(kOptionWorkbookCalls);
}

TEST_F(WorkbookCalls, OnlyAddedForAHostThatAsksAndRegisters) {
    const fx::StreamMap streams = MixedSheets();
    ExpectOnlyAdded("fixture", [&](const TraceRun& run) { return Trace(streams, run); });
    for (const char* name : {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc",
                             "example-calc52.sdc"}) {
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
    host::setOption(kOptionWorkbookCalls, 1);
    EXPECT_EQ(SheetEntryLines(TraceFile(SamplePath("example-calc52.sdc"))),
              (std::vector<std::string>{"OutSheetEntry 0 1 1 1 \"Tabelle1\"", "OutSheetEntry 1 0 0 0 \"Tabelle2\"",
                                        "OutSheetEntry 2 0 0 0 \"Tabelle3\""}));
    EXPECT_EQ(SheetEntryLines(TraceFile(SamplePath("nimp-calc31.sdc"))),
              (std::vector<std::string>{"OutSheetEntry 0 1 6 7 \"Table1\""}));
    for (const char* name : {"cellformats-calc4.sdc", "cellformats-calc5.sdc"}) {
        std::vector<std::string> names;
        const std::string trace = TraceFile(SamplePath(name));
        for (const std::string& line : SheetEntryLines(trace)) names.push_back(line.substr(line.find('"')));
        EXPECT_EQ(names, (std::vector<std::string>{"\"Font\"", "\"Number Format\"", "\"Alignment\"",
                                                   "\"Protection\"", "\"Border\"", "\"Fill\""}))
            << name;
        // =TRUE() in Alignment E17 is the one truth value.
        const auto lines = LinesOf(trace);
        size_t booleans = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != "OutBooleanCell") continue;
            ++booleans;
            EXPECT_EQ(lines[i + 2], "OutDataValue 4 0 000000000000f03f 1") << name;
        }
        EXPECT_EQ(booleans, 1u) << name;
        const auto sheets = Sheets(WithoutExtensionLines(trace));
        ASSERT_GE(sheets.size(), 3u);
        EXPECT_EQ(sheets[2].at("E17"), "1") << name;
    }
}

}  // namespace
}  // namespace sdc::test
