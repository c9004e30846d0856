// A document stream the end of which cuts a TableData record (option 116):
// the block length table after the record is lost with the cut, and the
// column blocks are then told apart by their own records. Every cell that
// comes out is the undamaged document's cell at its place, a cell the cut
// takes is left out, and with the option unset or 0 nothing changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class CutTable : public ::testing::Test {
protected:
    void TearDown() override { host::clearOption(kOptionSalvage); }
};

// Two sheets of every kind of cell, over several columns, with a record
// after the formula lengths in one block as real files have.
fx::Document mixedSheets() {
    fx::Document doc;
    for (int s = 0; s < 2; ++s) {
        fx::SheetBuilder& sheet = doc.sheet("S" + std::to_string(s + 1));
        for (uint8_t col = 0; col < 5; ++col) {
            sheet.text(col, 0, "head" + std::to_string(col));
            sheet.number(col, 1, col + 0.25);
            sheet.formulaNumber(col, 2, col * 2.0);
            sheet.formulaText(col, 3, "f" + std::to_string(col));
            sheet.edit(col, 4, {"p" + std::to_string(col), "q"});
            sheet.text(col, 7, std::string(40 + col, 'x'));
        }
        sheet.blockRecord(2, fx::recordChunk(0x4252, {fx::rawChunk(fx::Bytes(10, 0))}));
    }
    return doc;
}

// Where the first TableData record begins and ends, by its header.
std::pair<size_t, size_t> firstTable(const fx::Bytes& stream) {
    for (size_t at = 6; at + 6 <= stream.size(); ++at)
        if (stream[at] == 0x40 && stream[at + 1] == 0x42) {
            const size_t length = stream[at + 2] | stream[at + 3] << 8 | stream[at + 4] << 16 | size_t(stream[at + 5]) << 24;
            if (at + 6 + length <= stream.size()) return {at, at + 6 + length};
        }
    return {0, 0};
}

size_t cellsIn(const std::vector<Sheet>& sheets) {
    size_t n = 0;
    for (const Sheet& s : sheets) n += s.cells.size();
    return n;
}

// The cells the filter says it left out, by why ("OutCellLeftOut 1" a cut, 2 a lost format).
size_t leftOutIn(const std::string& trace, int reason) {
    const std::string line = "OutCellLeftOut " + std::to_string(reason) + "\n";
    size_t n = 0;
    for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
    return n;
}

TEST_F(CutTable, EveryWholeCellBeforeTheCutComesOutAndNoOther) {
    const fx::StreamMap whole = mixedSheets().streams();
    const std::vector<Sheet> truth = Sheets(Trace(whole));
    ASSERT_EQ(truth.size(), 2u);
    const fx::Bytes& stream = whole.at(fx::kCalcStream);
    const auto [tableStart, tableEnd] = firstTable(stream);
    ASSERT_NE(tableEnd, 0u);

    host::setOption(kOptionSalvage, 1);
    size_t before = 0, seen = 0, told = 0;
    for (size_t cut = tableStart; cut <= tableEnd + 6; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        fx::StreamMap damaged = whole;
        damaged.at(fx::kCalcStream).resize(cut);
        const std::string trace = Trace(damaged);
        const std::vector<Sheet> got = Sheets(trace);
        ASSERT_LE(got.size(), 1u);
        for (const Sheet& sheet : got)
            for (const auto& [place, value] : sheet.cells) {
                const auto at = truth[0].cells.find(place);
                ASSERT_NE(at, truth[0].cells.end()) << "a cell no sheet has at column " << place.first << ", row "
                                                    << place.second;
                EXPECT_EQ(value, at->second);
                // The sheet start's size holds it, so that a host that keeps
                // the grid it was given loses none of them.
                EXPECT_LT(place.first, sheet.columns);
                EXPECT_LT(place.second, sheet.rows);
            }
        // A longer stream never gives fewer cells.
        const size_t n = cellsIn(got);
        EXPECT_GE(n, before);
        before = n;
        // The one cell the cut goes through, when it cuts one, is said to be
        // left out: so the cells seen, out or left out, never get fewer either.
        const size_t cutCells = leftOutIn(trace, kLeftOutCut);
        EXPECT_LE(cutCells, 1u);
        EXPECT_EQ(leftOutIn(trace, kLeftOutFormat), 0u);
        EXPECT_GE(n + cutCells, seen);
        seen = n + cutCells;
        told += cutCells;
    }
    // Cut right after the TableData record, the first sheet is all there.
    EXPECT_EQ(before, truth[0].cells.size());
    EXPECT_EQ(seen, before);
    EXPECT_GT(told, 0u);
}

// Each kind of cell cut by the end of the stream, inside its payload: the
// cells before it come out, and it alone is said to be left out. A kind to
// a column, since a cut in a block's cell list takes the formula lengths
// after it.
TEST_F(CutTable, ACellTheCutGoesThroughIsSaidToBeLeftOut) {
    fx::Document doc;
    double number = 2.5, result = 7.25;
    doc.sheet("S")
        .number(0, 0, 1)
        .text(0, 1, "cut-text")
        .number(1, 0, number)
        .formulaNumber(2, 0, result)
        .formulaText(3, 0, "cut-result")
        .edit(4, 0, {"first-paragraph", "cut-paragraph"});
    const fx::StreamMap whole = doc.streams();
    const fx::Bytes& stream = whole.at(fx::kCalcStream);
    auto where = [&](const void* bytes, size_t n) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        const auto at = std::search(stream.begin(), stream.end(), b, b + n);
        EXPECT_NE(at, stream.end());
        return size_t(at - stream.begin());
    };
    const struct {
        const char* what;
        size_t cut;
        uint32_t column, row;  // of the cell cut
        size_t before;         // cells before it
    } cases[] = {
        {"inside a text's length", where("cut-text", 8) - 1, 0, 1, 1},
        {"inside a text", where("cut-text", 8) + 3, 0, 1, 1},
        {"inside a number", where(&number, 8) + 4, 1, 0, 2},
        {"inside a formula's result", where(&result, 8) + 4, 2, 0, 3},
        {"inside a formula's text result", where("cut-result", 10) + 3, 3, 0, 4},
        {"inside an edit cell", where("cut-paragraph", 13) + 3, 4, 0, 5},
    };
    host::setOption(kOptionSalvage, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fx::StreamMap damaged = whole;
        damaged.at(fx::kCalcStream).resize(k.cut);
        const std::string trace = Trace(damaged);
        EXPECT_EQ(leftOutIn(trace, kLeftOutCut), 1u);
        const std::vector<Sheet> got = Sheets(trace);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].cells.size(), k.before);
        EXPECT_EQ(got[0].cells.count({k.column, k.row}), 0u);
    }
    // Without the option nothing is said.
    host::clearOption(kOptionSalvage);
    fx::StreamMap damaged = whole;
    damaged.at(fx::kCalcStream).resize(cases[2].cut);
    EXPECT_EQ(Trace(damaged).find("OutCellLeftOut"), std::string::npos);
}

TEST_F(CutTable, WithoutTheOptionTheColumnsAfterTheFirstAreLostAsBefore) {
    const fx::StreamMap whole = mixedSheets().streams();
    const fx::Bytes& stream = whole.at(fx::kCalcStream);
    const auto [tableStart, tableEnd] = firstTable(stream);
    fx::StreamMap damaged = whole;
    damaged.at(fx::kCalcStream).resize(tableEnd);  // the block lengths are gone, every cell is whole

    const std::string unset = Trace(damaged);
    host::setOption(kOptionSalvage, 0);
    EXPECT_EQ(Trace(damaged), unset);
    const std::vector<Sheet> without = Sheets(unset);
    host::setOption(kOptionSalvage, 1);
    const std::vector<Sheet> with = Sheets(Trace(damaged));
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].cells, Sheets(Trace(whole))[0].cells);
    EXPECT_LT(cellsIn(without), cellsIn(with));
}

TEST_F(CutTable, ASoundDocumentReadsTheSameWithTheOption) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc");
    for (const char* name : {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc"}) {
        SCOPED_TRACE(name);
        const std::string plain = TraceFile(SamplePath(name));
        host::setOption(kOptionSalvage, 1);
        EXPECT_EQ(TraceFile(SamplePath(name)), plain);
        host::clearOption(kOptionSalvage);
    }
    const fx::StreamMap whole = mixedSheets().streams();
    const std::string plain = Trace(whole);
    host::setOption(kOptionSalvage, 1);
    EXPECT_EQ(Trace(whole), plain);
}

}  // namespace
}  // namespace sdc::test
