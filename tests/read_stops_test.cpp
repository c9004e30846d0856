// Where reading a sheet's cells stopped (option 121): a stream cut anywhere
// inside a TableData record is told once, with the column of the block and
// what was being read there, at the stream's end; a sound document and a
// host that sets no option see no such call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_harness.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class ReadStops : public ::testing::Test {
protected:
    void TearDown() override { host::clearOption(kOptionUnread); }
};

fx::Document threeColumns() {
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("S");
    for (uint8_t col = 0; col < 3; ++col) {
        sheet.number(col, 0, col + 0.5);
        sheet.text(col, 1, std::string(20, char('a' + col)));
        sheet.number(col, 2, col * 3.0);
    }
    doc.sheet("T").number(0, 0, 9);
    return doc;
}

uint32_t u16(const fx::Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t u32(const fx::Bytes& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The column blocks of the first TableData record, by its block length table:
// each block's column, where its column number lies and where its cell list's
// content begins and ends (the cell list is each block's first record here).
struct Block {
    uint32_t column;
    size_t at, listContent, listEnd;
};

std::vector<Block> blocksOfFirstTable(const fx::Bytes& s) {
    for (size_t at = 6; at + 6 <= s.size(); ++at) {
        if (u16(s, at) != 0x4240) continue;
        const size_t content = at + 6, end = content + u32(s, at + 2);
        if (end + 6 > s.size()) continue;
        std::vector<Block> blocks;
        size_t lengths = end + 6;
        for (size_t p = content; p < end; lengths += 4) {
            const size_t listContent = p + 1 + 6;
            blocks.push_back({s[p], p, listContent, listContent + u32(s, p + 3)});
            p += 1 + u32(s, lengths);
        }
        return blocks;
    }
    return {};
}

std::vector<std::string> stopsIn(const std::string& trace) {
    std::vector<std::string> stops;
    for (const std::string& line : TraceLines(trace))
        if (line.rfind("OutReadStopped ", 0) == 0) stops.push_back(line);
    return stops;
}

// A cut inside a TableData takes the block length table after it, so the
// first block runs on to the cut: a cut inside its cell list is told as that
// list's, at the stream's end.
TEST_F(ReadStops, ACutInsideACellListIsToldWithItsColumnAtTheStreamsEnd) {
    const fx::StreamMap whole = threeColumns().streams();
    const std::vector<Block> blocks = blocksOfFirstTable(whole.at(fx::kCalcStream));
    ASSERT_EQ(blocks.size(), 3u);

    host::setOption(kOptionUnread, 1);
    EXPECT_TRUE(stopsIn(Trace(whole)).empty()) << "a sound document";
    const Block& b = blocks.front();
    for (size_t cut = b.listContent; cut < b.listEnd; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        fx::StreamMap damaged = whole;
        damaged[fx::kCalcStream].resize(cut);
        const std::vector<std::string> stops = stopsIn(Trace(damaged));
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0], "OutReadStopped 0 " + std::to_string(b.column) + " " + std::to_string(kStoppedInCellList) +
                                " " + std::to_string(cut) + " " + std::to_string(kStoppedByStreamEnd));
    }
}

TEST_F(ReadStops, EveryCutInTheTableIsToldOnceAndNothingElseChanges) {
    const fx::StreamMap whole = threeColumns().streams();
    const std::vector<Block> blocks = blocksOfFirstTable(whole.at(fx::kCalcStream));
    ASSERT_FALSE(blocks.empty());
    const size_t first = blocks.front().at, last = blocks.back().listEnd;
    for (size_t cut = first; cut <= last; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        fx::StreamMap damaged = whole;
        damaged[fx::kCalcStream].resize(cut);
        const std::string plain = Trace(damaged);
        host::setOption(kOptionUnread, 1);
        const std::string told = Trace(damaged);
        host::clearOption(kOptionUnread);
        const std::vector<std::string> stops = stopsIn(told);
        ASSERT_EQ(stops.size(), 1u) << told;
        EXPECT_TRUE(stopsIn(plain).empty());
        // The call is the only difference.
        std::string without = told;
        without.erase(without.find(stops[0]), stops[0].size() + 1);
        EXPECT_EQ(without, plain);
    }
}

// The records of the first sheet group: where the group and its SheetInfo
// begin and where the group ends.
struct FirstGroup {
    size_t at = 0, infoAt = 0, end = 0;
};

FirstGroup firstGroupOf(const fx::Bytes& s) {
    for (size_t at = 6; at + 6 <= s.size(); at += 6 + u32(s, at + 2)) {
        if (u16(s, at) != 0x4222) continue;
        const size_t end = at + 6 + u32(s, at + 2);
        for (size_t p = at + 6; p + 6 <= end; p += 6 + u32(s, p + 2))
            if (u16(s, p) == 0x4242) return {at, p, end};
    }
    return {};
}

// Where the walk over the document's records finds them not ending with the
// document body (a length that sends it past the body's end, or the stream
// ending before it after a whole sheet, or a record tagged EndOfData among
// them), the sheets after that place are not
// indexed: told once at the end of the open, with the sheet the walk was in,
// and nothing else changes; a sound document tells nothing.
TEST_F(ReadStops, RecordsThatDoNotEndWithTheBodyAreToldAtTheOpen) {
    fx::Document doc;
    doc.sheet("A").number(0, 0, 1);
    doc.sheet("B");
    doc.sheet("C").number(0, 0, 3);
    const fx::StreamMap whole = doc.streams();
    const fx::Bytes& stream = whole.at(fx::kCalcStream);
    const FirstGroup group = firstGroupOf(stream);
    ASSERT_NE(group.end, 0u);
    struct Case {
        const char* what;
        void (*damage)(fx::Bytes&, const FirstGroup&);
        std::string stop; // the call, or empty
    };
    const std::string unit = std::to_string(kStoppedInDocumentRecords);
    const std::vector<Case> cases = {
        {"sound", [](fx::Bytes&, const FirstGroup&) {}, ""},
        {"the first SheetInfo one byte longer", [](fx::Bytes& b, const FirstGroup& g) { ++b[g.infoAt + 2]; },
         "OutReadStopped 0 0 " + unit + " " + std::to_string(group.end + 1) + " " + std::to_string(kStoppedByLength)},
        {"cut after the first sheet", [](fx::Bytes& b, const FirstGroup& g) { b.resize(g.end); },
         "OutReadStopped 0 0 " + unit + " " + std::to_string(group.end) + " " + std::to_string(kStoppedByStreamEnd)},
        // What follows the mark is not read, and it is said to be a mark, not the stream's end.
        {"an end-of-data tag on the second sheet group",
         [](fx::Bytes& b, const FirstGroup& g) { b[g.end] = b[g.end + 1] = 0xFF; },
         "OutReadStopped 0 0 " + unit + " " + std::to_string(group.end) + " " + std::to_string(kStoppedByEndMark)},
        {"an end-of-data tag on the first SheetInfo, after the sheet's cells",
         [](fx::Bytes& b, const FirstGroup& g) { b[g.infoAt] = b[g.infoAt + 1] = 0xFF; },
         "OutReadStopped 0 0 " + unit + " " + std::to_string(group.infoAt) + " " + std::to_string(kStoppedByEndMark)},
        {"cut inside the first SheetInfo", [](fx::Bytes& b, const FirstGroup& g) { b.resize(g.infoAt + 8); },
         ""}, // reading the sheet's cells tells it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::StreamMap damaged = whole;
        c.damage(damaged[fx::kCalcStream], group);
        const std::string plain = Trace(damaged);
        host::setOption(kOptionUnread, 1);
        const std::string told = Trace(damaged);
        host::clearOption(kOptionUnread);
        std::vector<std::string> stops;
        for (const std::string& line : stopsIn(told))
            if (line.find(" 0 " + unit + " ") != std::string::npos) stops.push_back(line);
        EXPECT_EQ(stops, c.stop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stop});
        if (stops.empty()) continue;
        EXPECT_NE(told.find(stops[0] + "\n= VwStreamOpen 0\n"), std::string::npos) << "at the end of the open";
        std::string without = told;
        without.erase(without.find(stops[0]), stops[0].size() + 1);
        EXPECT_EQ(without, plain);
    }
}

}  // namespace
}  // namespace sdc::test
