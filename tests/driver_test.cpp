// The driver against the scripted stand-in filter: set-up, the document loop
// and its stop rules, the silent-read bound, single steps, and the routing of
// every output routine through user1 to the sink.
#include "host/driver/driver.h"
#include "host/streams/memory_storage.h"
#include "host/sinks/output_routines.h"
#include "host/sinks/trace_sink.h"
#include "tests/scripted_filter_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace sdc::host;

// The braces set every other field to zero, so a test changes just the field it is about, such as
// openResult or silentReads.
ScriptedFilterScript script(int32_t sheets, int32_t cells) {
    ScriptedFilterScript s{};
    s.sheets = sheets;
    s.cellsPerSheet = cells;
    return s;
}

// The trace of one finished cell: four output calls, a line each. value must be 1 to 3, because it
// picks kBytes[value - 1]; 0 or 4 would read outside the array. Scripts compared through this
// helper therefore have at most three cells per sheet.
std::string cellLines(int32_t value) {
    static const char* const kBytes[] = {"000000000000f03f", "0000000000000040", "0000000000000840"};
    return "OutDataCell 0 0 0\nOutDataValue 4 0 " + std::string(kBytes[value - 1]) + " " + std::to_string(value) +
           "\nOutSpecialChar 13\nOutBreak 4 0\n";
}

// n counts from 1. The return line comes last because the filter names the sheet while the section
// call is still running, so both output calls are traced before it returns.
std::string sheetStart(int n) {
    return "OutSectionType 1 0 0\nOutSectionName \"Sheet" + std::to_string(n) + "\"\n= VwStreamSection 0\n";
}

class Driver : public ::testing::Test {
protected:
    // This runs after the test body, when sessions local to the test are gone, so the check covers
    // their destructors as well as runDocument.
    void TearDown() override { EXPECT_EQ(filter.counters().liveInstances, 0) << "instance not freed"; }

    // The script has to be in place before the document runs. The trace is cleared first, so a
    // test that calls run() in a loop sees the last run alone, and flushed before the caller
    // compares it.
    DriveResult run(const ScriptedFilterScript& s, TraceAnswers answers = {}, DriverOptions options = {}) {
        filter.configure(s);
        trace.clear();
        TraceSink sink(trace, answers);
        DriveResult result = runDocument(filter.library, storage.handle(), sink, options);
        sink.flush();
        return result;
    }

    // The storage holds no streams: the sheets and cells in the traces come from the script.
    sdc::test::ScriptedFilter filter;
    MemoryStorage storage{{}};
    std::string trace;
};

// A read that ends in break 3 leads to another section call; one that ends in break 2 had the last
// sheet. The driver still asks for a section once more, and that call gives the closing OutBreak 2
// but is not counted in result.sections, which stays at 2.
TEST_F(Driver, TwoSheetsGiveTheExactTrace) {
    const uint64_t mismatchesBefore = userWordMismatches();
    const DriveResult result = run(script(2, 2));
    EXPECT_EQ(trace, "= VwStreamOpen 0\n" + sheetStart(1) + cellLines(1) + cellLines(2) +
                         "OutBreak 3 0\n= VwStreamRead 0\n" + sheetStart(2) + cellLines(1) + cellLines(2) +
                         "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n");
    EXPECT_TRUE(result.endedNormally());
    EXPECT_EQ(result.sections, 2u);
    EXPECT_EQ(result.readCalls, 2u);
    // In trace order: sheet 1 start (2), two cells of four calls (8), its break (1), the same for
    // sheet 2 (2 + 8 + 1), and the break from the last section call (1), 23 in all.
    EXPECT_EQ(result.outputCalls, 2u + 8 + 1 + 2 + 8 + 1 + 1);
    EXPECT_EQ(result.fileInfo.fileType, 121u);
    EXPECT_STREQ(result.fileInfo.displayName, "Scripted");
    EXPECT_EQ(filter.counters().closeCalls, 1);
    EXPECT_EQ(filter.counters().lastLevel, 65535);
    EXPECT_EQ(userWordMismatches(), mismatchesBefore);
    EXPECT_NE(filter.counters().user1, filter.counters().user2);
}

// The sink's answer at a cell's end stops the read, and the next read goes on with the following
// cell. Three cells take three reads, and a fourth finds just the end of the sheet.
TEST_F(Driver, StopRequestAfterEveryCellGivesOneReadPerCell) {
    const DriveResult result = run(script(1, 3), {.cellEndBreak = 1});
    EXPECT_EQ(trace, "= VwStreamOpen 0\n" + sheetStart(1) + cellLines(1) + "= VwStreamRead 0\n" + cellLines(2) +
                         "= VwStreamRead 0\n" + cellLines(3) + "= VwStreamRead 0\nOutBreak 2 0\n= VwStreamRead 0\n" +
                         "OutBreak 2 0\n= VwStreamSection 0\n");
    EXPECT_EQ(result.readCalls, 4u);
    EXPECT_TRUE(result.endedNormally());
}

// No section or read follows a refused open, so the trace is one line. The instance exists by then
// and must still be freed, which TearDown checks.
TEST_F(Driver, RefusedOpenEndsTheDocumentAndReleasesTheInstance) {
    ScriptedFilterScript s = script(1, 1);
    s.openResult = kFilterProtected;
    const DriveResult result = run(s);
    EXPECT_EQ(trace, "= VwStreamOpen 11\n");
    EXPECT_EQ(result.outcome, DocumentOutcome::OpenRefused);
    EXPECT_EQ(result.openCode, 11);
    EXPECT_EQ(result.fileInfo.fileType, 0u) << "FileInfo is zeroed before the open";
}

// failSectionAt counts from 1, so sheet 1 is complete and sheet 3 is not asked for. sections
// counts accepted calls alone, and a document that did open is closed even though it ends early.
TEST_F(Driver, RefusedSectionEndsTheDocument) {
    ScriptedFilterScript s = script(3, 1);
    s.failSectionAt = 2;
    s.sectionResult = kFilterBadFile;
    const DriveResult result = run(s);
    EXPECT_EQ(trace, "= VwStreamOpen 0\n" + sheetStart(1) + cellLines(1) +
                         "OutBreak 3 0\n= VwStreamRead 0\n= VwStreamSection 9\n");
    EXPECT_EQ(result.outcome, DocumentOutcome::SectionRefused);
    EXPECT_EQ(result.sectionCode, 9);
    EXPECT_EQ(result.sections, 1u);
    EXPECT_EQ(filter.counters().closeCalls, 1);
}

// The limit is reached by the silent call itself. With limit 5, four silent reads leave the fifth
// to bring the cells, while five make the fifth the last. Both cases count 5 reads, so the outcome
// is what tells them apart.
TEST_F(Driver, SilentReadBound) {
    struct Case {
        uint64_t silentReads;
        uint64_t limit;
        DocumentOutcome outcome;
        uint64_t readCalls;
    } cases[] = {
        {4, 5, DocumentOutcome::Completed, 5},          // four silent, then the cells
        {5, 5, DocumentOutcome::Damaged, 5},            // the fifth silent call in a row ends it
        {UINT64_MAX, 1, DocumentOutcome::Damaged, 1},
        {999'999, 1'000'000, DocumentOutcome::Completed, 1'000'000},
        {UINT64_MAX, 1'000'000, DocumentOutcome::Damaged, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.silentReads << " silent reads, limit " << c.limit);
        ScriptedFilterScript s = script(1, 1);
        s.silentReads = c.silentReads;
        DriverOptions options;
        options.silentReadLimit = c.limit;
        const DriveResult result = run(s, {}, options);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.readCalls, c.readCalls);
        // Checked for each case, since TearDown looks once, after the last.
        EXPECT_EQ(filter.counters().liveInstances, 0);
    }
}

TEST_F(Driver, TheDefaultBoundIsOneMillionSilentReads) {
    ScriptedFilterScript s = script(1, 1);
    s.silentReads = UINT64_MAX;
    const DriveResult result = run(s);
    EXPECT_TRUE(result.damaged());
    EXPECT_EQ(result.readCalls, 1'000'000u);
    // One line for the open, three for the section and one return line per silent read: 1,000,004.
    // Nothing is traced after the bound is hit.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1 + 3 + 1'000'000);
}

TEST_F(Driver, SilentCountRestartsAfterOutput) {
    // Three sheets of four silent reads each: never five in a row.
    ScriptedFilterScript s = script(3, 1);
    s.silentReads = 4;
    DriverOptions options;
    options.silentReadLimit = 5;
    // The reads hold twelve silent ones in total. A count that ran on across sheets would reach 5
    // at the first read of sheet 2 and report damage.
    EXPECT_TRUE(run(s, {}, options).endedNormally());
}

// With no cells in the script, these calls all come from inside the section call, ahead of its
// return line. Several take differing values, such as 1285, 1 and 2, so arguments passed in the
// wrong order would change the line.
TEST_F(Driver, EveryOutputRoutineReachesTheSinkWithItsArguments) {
    ScriptedFilterScript s = script(1, 0);
    s.emitEveryRoutine = 1;
    run(s);
    EXPECT_EQ(trace, "= VwStreamOpen 0\nOutSectionType 1 0 0\nOutSectionName \"Sheet1\"\n"
                     "OutChar 65\n"
                     "OutSpecialChar 289\n"
                     "OutColumnListBegin\n"
                     "OutColumnLabel \"A\\u0100\" 196864 2\n"
                     "OutColumnSetting 1285 1 2\n"
                     "OutColumnListEnd\n"
                     "OutTableInfo 12 7 1\n"
                     "OutTagBegin 0xA0010004 38 *38\n"
                     "OutTagEnd 0xA0010004 -1\n"
                     "OutSkipCells 5 0 0 0\n"
                     "OutTextCell 0 0 0\n"
                     "OutDataValue 4 0 00000000000004c0 -2.5\n"
                     "OutSetAttribute 79 1 0 0\n"
                     "OutBreak 1 0\n"
                     "= VwStreamSection 0\n"
                     "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n");
}

// Calls to a withheld routine leave no line, while those around them keep their order: the cell
// here has three lines instead of the four of cellLines().
TEST_F(Driver, WithheldRoutinesAreAnsweredByTheFilter) {
    DriverOptions options;
    options.withheldRoutines = {kOutSectionName, kOutDataValue};
    run(script(1, 1), {}, options);
    EXPECT_EQ(trace, "= VwStreamOpen 0\nOutSectionType 1 0 0\n= VwStreamSection 0\n"
                     "OutDataCell 0 0 0\nOutSpecialChar 13\nOutBreak 4 0\nOutBreak 2 0\n= VwStreamRead 0\n"
                     "OutBreak 2 0\n= VwStreamSection 0\n");
}

TEST_F(Driver, InterfaceLevelIsPassedAndEmptyEntriesFallBackToExports) {
    for (uint16_t level : {uint16_t(0), uint16_t(1), uint16_t(65535)}) {
        SCOPED_TRACE(level);
        DriverOptions options;
        options.interfaceLevel = level;
        EXPECT_TRUE(run(script(1, 1), {}, options).endedNormally());
        EXPECT_EQ(filter.counters().lastLevel, level);
    }
    std::string text;
    TraceSink sink(text);
    FilterSession session(filter.library, sink);
    // The session has not opened a document here: the table is already filled once it is
    // constructed. The casts compare the two functions as plain addresses.
    EXPECT_EQ(reinterpret_cast<void*>(session.routineTable().entries[2]),
              reinterpret_cast<void*>(filter.library.exports().streamRead));
    EXPECT_EQ(session.routines().streamRead, filter.library.exports().streamRead);
}

// Saving is tell() then getData(), and restoring is setData() then seek(). The save is made at
// position 1, after one cell, so the read after the restore gives cell 2 a second time. None of
// these four calls adds a trace line.
TEST_F(Driver, StepByStepWithSaveAndResume) {
    filter.configure(script(1, 3));
    std::string text;
    {
        TraceSink sink(text, {.cellEndBreak = 1});
        FilterSession session(filter.library, sink);
        ASSERT_EQ(session.open(storage.handle()), 0);
        ASSERT_EQ(session.section(), 0);
        EXPECT_TRUE(session.lastCall().sectionType);
        EXPECT_EQ(session.lastCall().outputCalls, 2u);
        session.read(); // cell 1
        EXPECT_EQ(session.tell(), 0);
        const SaveData saved = session.getData();
        EXPECT_EQ(saved.streamPos, 1u);
        session.read(); // cell 2
        session.setData(saved);
        EXPECT_EQ(session.seek(), 0);
        session.read(); // cell 2 again
        EXPECT_FALSE(session.lastCall().sheetEnd);
        session.read(); // cell 3
        session.read(); // end of the data
        EXPECT_TRUE(session.lastCall().documentEnd);
        // Leaving the session closes the document and frees the instance.
    }
    // The inner block has to end first, because it is the session's destructor that closes the
    // document. No section call follows the last read, so the text lacks the closing lines that
    // runDocument would give.
    EXPECT_EQ(filter.counters().closeCalls, 1);
    EXPECT_EQ(text, "= VwStreamOpen 0\n" + sheetStart(1) + cellLines(1) + "= VwStreamRead 0\n" + cellLines(2) +
                        "= VwStreamRead 0\n" + cellLines(2) + "= VwStreamRead 0\n" + cellLines(3) +
                        "= VwStreamRead 0\nOutBreak 2 0\n= VwStreamRead 0\n");
}

// Both runs append to one text through the same sink, so the second must repeat the first exactly,
// with nothing carried over from it. The sink is still alive at the comparison, hence the explicit
// flush.
TEST_F(Driver, OneInstanceRunsSeveralDocuments) {
    filter.configure(script(1, 1));
    std::string text;
    TraceSink sink(text);
    FilterSession session(filter.library, sink);
    EXPECT_TRUE(session.run(storage.handle()).endedNormally());
    EXPECT_TRUE(session.run(storage.handle()).endedNormally());
    sink.flush();
    const std::string one = "= VwStreamOpen 0\n" + sheetStart(1) + cellLines(1) +
                            "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n";
    EXPECT_EQ(text, one + one);
    // The session still exists here, so the two closes come from the two runs and not from its
    // destructor.
    EXPECT_EQ(filter.counters().closeCalls, 2);
}

} // namespace
