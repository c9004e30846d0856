// A document stream with wiped stretches, mended record by record: whatever
// the filter then gives back is true, sheet by sheet, and a wipe inside one
// sheet leaves the other sheets whole.
#include "filter_harness.h"
#include "host/document_stream_repair.h"
#include "sdc/fixtures/document.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fx = sdc::fixtures;
using sdc::host::ByteRange;
using sdc::host::StreamRepair;
using sdc::host::repairDocumentStream;
using sdc::test::Sheet;

fx::Document threeSheets() {
    fx::Document doc;
    for (int s = 0; s < 3; ++s) {
        fx::SheetBuilder& sheet = doc.sheet("Sheet" + std::to_string(s + 1));
        for (uint8_t col = 0; col < 4; ++col)
            for (uint16_t row = 0; row < 6; ++row) {
                if ((row + col) % 2 == 0) sheet.text(col, row, "s" + std::to_string(s) + "c" + std::to_string(col) + "r" + std::to_string(row));
                else sheet.number(col, row, s * 100 + col * 10 + row + 0.5);
            }
    }
    return doc;
}

// Each sheet of the mended document holds only cells of the sheet of its
// name (an unnamed one: of some sheet), at their places.
void expectOnlyTrueCells(const std::vector<Sheet>& got, const std::vector<Sheet>& truth, size_t& cellsBack) {
    for (const Sheet& sheet : got) {
        bool matched = false;
        for (const Sheet& t : truth) {
            if (!sheet.name.empty() && sheet.name != t.name) continue;
            const bool all = std::all_of(sheet.cells.begin(), sheet.cells.end(), [&](const auto& cell) {
                auto at = t.cells.find(cell.first);
                return at != t.cells.end() && at->second == cell.second;
            });
            if (all) matched = true;
        }
        EXPECT_TRUE(matched) << "a sheet \"" << sheet.name << "\" holds cells no sheet of the document has there";
        cellsBack += sheet.cells.size();
    }
}

TEST(DocumentStreamRepair, WipedStretchesLeaveOnlyTrueCells) {
    const fx::Document doc = threeSheets();
    const sdc::host::StreamMap whole = doc.streams();
    const std::vector<Sheet> truth = sdc::test::Sheets(sdc::test::Trace(whole));
    ASSERT_EQ(truth.size(), 3u);
    const std::vector<uint8_t>& stream = whole.at(fx::kCalcStream);
    size_t cellsBack = 0, cellsThere = 0;
    for (uint64_t at = 0; at < stream.size(); at += 29) {
        SCOPED_TRACE("64 bytes wiped at " + std::to_string(at));
        sdc::host::StreamMap damaged = whole;
        std::vector<uint8_t>& bytes = damaged.at(fx::kCalcStream);
        const ByteRange hole{at, std::min<uint64_t>(at + 64, bytes.size())};
        std::fill(bytes.begin() + hole.begin, bytes.begin() + hole.end, 0);
        const StreamRepair repair = repairDocumentStream(bytes, {hole});
        EXPECT_FALSE(repair.leftOut.empty());
        expectOnlyTrueCells(sdc::test::Sheets(sdc::test::Trace(damaged)), truth, cellsBack);
        for (const Sheet& t : truth) cellsThere += t.cells.size();
    }
    // A wipe takes a column block or a record; most cells stay.
    EXPECT_GT(cellsBack * 10, cellsThere * 6) << cellsBack << " of " << cellsThere;
}

TEST(DocumentStreamRepair, AWipeInsideOneSheetLeavesTheOthersWhole) {
    const fx::Document doc = threeSheets();
    const sdc::host::StreamMap whole = doc.streams();
    const std::vector<Sheet> truth = sdc::test::Sheets(sdc::test::Trace(whole));
    sdc::host::StreamMap damaged = whole;
    std::vector<uint8_t>& bytes = damaged.at(fx::kCalcStream);
    // The middle of the second sheet's cells: its second text.
    const std::string second = "s1c0r2";
    const auto found = std::search(bytes.begin(), bytes.end(), second.begin(), second.end());
    ASSERT_NE(found, bytes.end());
    const uint64_t at = uint64_t(found - bytes.begin());
    std::fill_n(bytes.begin() + at, 8, 0);
    const StreamRepair repair = repairDocumentStream(bytes, {{at, at + 8}});
    ASSERT_EQ(repair.leftOut.size(), 1u) << repair.leftOut[0];
    EXPECT_NE(repair.leftOut[0].find("1 column block"), std::string::npos) << repair.leftOut[0];
    const std::vector<Sheet> got = sdc::test::Sheets(sdc::test::Trace(damaged));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].cells, truth[0].cells);
    EXPECT_EQ(got[2].cells, truth[2].cells);
    // The second sheet loses its first column only.
    EXPECT_EQ(got[1].name, "Sheet2");
    for (const auto& [place, value] : truth[1].cells) {
        if (place.first == 0) EXPECT_EQ(got[1].cells.count(place), 0u);
        else EXPECT_EQ(got[1].cells.at(place), value);
    }
}

TEST(DocumentStreamRepair, TheDocumentsOwnHeaderIsRebuilt) {
    const fx::Document doc = threeSheets();
    const sdc::host::StreamMap whole = doc.streams();
    sdc::host::StreamMap damaged = whole;
    std::vector<uint8_t>& bytes = damaged.at(fx::kCalcStream);
    std::fill_n(bytes.begin(), 4, 0);
    const StreamRepair repair = repairDocumentStream(bytes, {{0, 4}});
    ASSERT_EQ(repair.leftOut.size(), 1u);
    EXPECT_NE(repair.leftOut[0].find("first record header"), std::string::npos);
    EXPECT_EQ(damaged, whole);
}

} // namespace
