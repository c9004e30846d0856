// The host taking control back: stop requests honoured between records, and
// a saved position resumed later.
#include <gtest/gtest.h>

#include "filter_harness.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

fx::Document TwoSheets() {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1).number(0, 1, 2).text(1, 0, "x");
    doc.sheet("two").number(0, 0, 3).text(2, 2, "y");
    return doc;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(StopRequests, TheCellsOfOneTableArriveInOneCall) {
    TraceRun run;
    run.answers.cellEndBreak = 1;  // stop after every cell
    std::string stopping = Trace(TwoSheets().streams(), run);
    std::string plain = Trace(TwoSheets().streams());

    // The same calls, with one more return after each table's last cell.
    std::string withoutReturns = stopping;
    for (size_t at; (at = withoutReturns.find("OutBreak 4 0\n= VwStreamRead 0\n")) != std::string::npos;) {
        withoutReturns.erase(at + 13, 17);
    }
    EXPECT_EQ(withoutReturns, plain);
    EXPECT_EQ(Count(stopping, "= VwStreamRead 0\n"), Count(plain, "= VwStreamRead 0\n") + 2);
    // No return inside a table: between two returns lie all three cells of sheet one.
    std::string first = AfterFirstSection(stopping);
    std::string call = first.substr(0, first.find("= VwStreamRead"));
    EXPECT_EQ(Count(call, "OutBreak 4 0\n"), 3u);
    EXPECT_EQ(call.find("OutBreak 3"), std::string::npos);
    // The next call resumes at the next record: the sheet's end.
    std::string next = first.substr(first.find("= VwStreamRead 0\n") + 17);
    EXPECT_EQ(next.substr(0, 30), "OutBreak 3 0\n= VwStreamRead 0\n");
}

// A stop request belongs to the last cell: an entry after it that gives no
// cell (an absent text, a number or text the stream cuts) leaves it standing,
// so the call still returns after the table.
TEST(StopRequests, AnEntryThatGivesNoCellKeepsTheLastCellsRequest) {
    fx::Document doc;
    doc.sheet("one").number(0, 0, 1);
    doc.sheet("two").number(0, 0, 2);
    fx::StreamMap streams = doc.streams();
    fx::CalcDocument c = doc.calc();
    c.sheets[0].blocks[0].add(fx::Entry::txt(1, std::string(1, '\xFF')));  // absent
    streams[fx::kCalcStream] = c.build();
    TraceRun run;
    run.answers.cellEndBreak = 1;
    const std::string stopping = Trace(streams, run);
    const std::string first = AfterFirstSection(stopping);
    // The sheet's one cell, then the return, then the sheet's end.
    EXPECT_EQ(first.find("OutBreak 4 0\n= VwStreamRead 0\nOutBreak 3 0\n"), first.find("OutBreak 4 0\n"));
    EXPECT_EQ(Count(stopping, "= VwStreamRead 0\n"), Count(Trace(streams), "= VwStreamRead 0\n") + 2);
}

// Reads one sheet's cells through to its end and returns what they emitted.
std::string ReadSheet(host::FilterSession& session, host::TraceSink& sink, std::string& trace) {
    sink.flush();
    size_t mark = trace.size();
    do {
        session.read();
    } while (!session.lastCall().sheetEnd && !session.lastCall().documentEnd);
    sink.flush();
    return trace.substr(mark);
}

TEST(SavedPositions, ResumeReplaysTheSameCalls) {
    host::MemoryStorage storage(TwoSheets().streams());
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    ASSERT_EQ(session.open(storage.handle()), 0);
    ASSERT_EQ(session.section(), 0);

    session.tell();
    SaveData atFirst = session.getData();
    std::string once = ReadSheet(session, sink, trace);
    session.setData(atFirst);
    session.seek();
    EXPECT_EQ(ReadSheet(session, sink, trace), once);

    ASSERT_EQ(session.section(), 0);  // the second sheet
    session.tell();
    SaveData atSecond = session.getData();
    EXPECT_EQ(atSecond.sheetNumber, 1);
    std::string second = ReadSheet(session, sink, trace);
    EXPECT_NE(second.find("OutChar 121"), std::string::npos);

    // Back to the first sheet's start: its measures and place come back too.
    session.setData(atFirst);
    session.seek();
    EXPECT_EQ(ReadSheet(session, sink, trace), once);
    session.setData(atSecond);
    session.seek();
    EXPECT_EQ(ReadSheet(session, sink, trace), second);
}

}  // namespace
}  // namespace sdc::test
