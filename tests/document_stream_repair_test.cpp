// A document stream with wiped stretches, mended record by record: whatever
// the filter then gives back is true, sheet by sheet, and a wipe inside one
// sheet leaves the other sheets whole.
#include "filter_harness.h"
#include "host/compound/document_stream_repair.h"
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

// Where a sheet's header is lost, how many sheets went with it decides where
// the later ones stand: a wipe over the header of a small sheet and the
// whole of the next cannot be told from one over a single sheet. A sheet
// that comes out after the damage is still the document's sheet of its
// place, counting the sheets (those without cells too) as a workbook does.
TEST(DocumentStreamRepair, SheetsAfterALostHeaderStandOnlyWhereTheyWere) {
    fx::Document doc;
    doc.sheet("Full").text(0, 0, "first").number(1, 1, 1.5);
    doc.sheet("Small1").number(0, 0, 2);
    doc.sheet("Small2").number(0, 0, 3);
    doc.sheet("Last").text(0, 0, "last").number(2, 3, 4.5);
    const sdc::host::StreamMap whole = doc.streams();
    const std::vector<uint8_t>& sound = whole.at(fx::kCalcStream);
    auto find = [](const std::vector<uint8_t>& b, const std::string& text) {
        return uint64_t(std::search(b.begin(), b.end(), text.begin(), text.end()) - b.begin());
    };
    // The place among the document's sheet groups of the one that holds the
    // name; -1 when none does.
    auto placeOf = [&](const std::vector<uint8_t>& b, const std::string& name) {
        const uint64_t at = find(b, name);
        const uint64_t end = std::min<uint64_t>(b.size(), 6 + (b[2] | b[3] << 8 | b[4] << 16 | uint64_t(b[5]) << 24));
        int place = 0;
        for (uint64_t p = 6; p + 6 <= end;) {
            const uint16_t tag = uint16_t(b[p] | b[p + 1] << 8);
            const uint64_t next = p + 6 + (b[p + 2] | b[p + 3] << 8 | b[p + 4] << 16 | uint64_t(b[p + 5]) << 24);
            if (tag == 0x4222) {
                if (at >= p && at < next) return place;
                ++place;
            }
            p = next;
        }
        return -1;
    };
    ASSERT_EQ(placeOf(sound, "Last"), 3);
    const uint64_t small = find(sound, "Small1"), last = find(sound, "Last");
    // Every hole from before the second sheet's name to before the last sheet's.
    for (uint64_t from = small - 80; from < small; from += 3)
        for (uint64_t to = small + 1; to < last - 40; to += 7) {
            SCOPED_TRACE("wiped from " + std::to_string(from) + " to " + std::to_string(to));
            sdc::host::StreamMap damaged = whole;
            std::vector<uint8_t>& bytes = damaged.at(fx::kCalcStream);
            std::fill(bytes.begin() + from, bytes.begin() + to, 0);
            repairDocumentStream(bytes, {{from, to}});
            const int place = placeOf(bytes, "Last");
            EXPECT_TRUE(place == 3 || place == -1) << "the last sheet stands at " << place;
        }
}

// A wipe over a sheet's block length table (the record after its TableData)
// costs only the blocks it reaches: the blocks are then told apart by their
// own records, and the table is written anew.
TEST(DocumentStreamRepair, ALostBlockLengthTableIsRebuiltFromTheBlocks) {
    const fx::Document doc = threeSheets();
    const sdc::host::StreamMap whole = doc.streams();
    const std::vector<Sheet> truth = sdc::test::Sheets(sdc::test::Trace(whole));
    const std::vector<uint8_t>& sound = whole.at(fx::kCalcStream);
    // The second sheet's TableData: the second record of tag 0x4240 that fits.
    std::vector<uint64_t> tables;
    for (uint64_t at = 6; at + 6 <= sound.size(); ++at) {
        const uint64_t length = sound[at + 2] | sound[at + 3] << 8 | sound[at + 4] << 16 | uint64_t(sound[at + 5]) << 24;
        if (sound[at] == 0x40 && sound[at + 1] == 0x42 && at + 6 + length <= sound.size()) {
            tables.push_back(at + 6 + length);
            at += 5 + length;
        }
    }
    ASSERT_EQ(tables.size(), 3u);
    const uint64_t contentEnd = tables[1];
    const uint64_t tableEnd = contentEnd + 6 + 4 * 4;  // four column blocks
    struct Case {
        const char* what;
        ByteRange hole;
        size_t lost;  // cells of the second sheet that go: those of its last column
    };
    size_t lastColumn = 0;
    for (const auto& cell : truth[1].cells) lastColumn += cell.first.first == 3;
    const Case cases[] = {
        {"the table alone, header and all", {contentEnd, tableEnd}, 0},
        {"the table's lengths", {contentEnd + 6, tableEnd}, 0},
        {"the end of the last block and the table", {contentEnd - 10, tableEnd}, lastColumn},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sdc::host::StreamMap damaged = whole;
        std::vector<uint8_t>& bytes = damaged.at(fx::kCalcStream);
        std::fill(bytes.begin() + k.hole.begin, bytes.begin() + k.hole.end, 0);
        const StreamRepair repair = repairDocumentStream(bytes, {k.hole});
        EXPECT_TRUE(std::any_of(repair.leftOut.begin(), repair.leftOut.end(), [](const std::string& line) {
            return line.find("rebuilt from the blocks' records") != std::string::npos;
        }));
        const std::vector<Sheet> got = sdc::test::Sheets(sdc::test::Trace(damaged));
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].cells, truth[0].cells);
        EXPECT_EQ(got[2].cells, truth[2].cells);
        for (const auto& [place, value] : got[1].cells) EXPECT_EQ(truth[1].cells.at(place), value);
        EXPECT_EQ(got[1].cells.size(), truth[1].cells.size() - k.lost);
    }
}

} // namespace
