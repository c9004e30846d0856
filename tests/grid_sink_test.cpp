// Sheets and the summary rebuilt from the output calls: first from call
// streams written out here, then from built documents through the filter.
#include "host/driver/driver.h"
#include "host/sinks/grid_sink.h"
#include "host/driver/document_probe.h"
#include "host/streams/memory_storage.h"
#include "host/values/number_format_code.h"
#include "host/services/host_control.h"

#include "sdc/fixtures/document.h"
#include "sdc/fixtures/seeds.h"

#include "iconv_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace sdc::host;
namespace fx = sdc::fixtures;

// What a receiver saw, with every sheet's cells as "row,column" -> text.
struct Seen {
    std::string name;
    uint32_t rows, columns;
    uint64_t cellCount;
    std::map<std::pair<uint32_t, uint32_t>, std::string> cells;
    std::vector<std::string> rowOrder; // "r,c" in the order forEachRow gave them
    uint64_t cellsOutside = 0;
};

class Recorder : public DocumentReceiver {
public:
    std::vector<Seen> sheets;
    DocumentSummary summary_;
    int summaries = 0;
    std::function<bool(uint32_t, const std::string&)> want = [](uint32_t, const std::string&) { return true; };
    std::function<void()> onSheet = [] {};

    void summary(const DocumentSummary& s) override {
        summary_ = s;
        ++summaries;
    }
    bool wantsCells(uint32_t index, const std::string& name) override { return want(index, name); }
    void sheetDone(Sheet& sheet) override {
        onSheet();
        Seen seen{sheet.name, sheet.rows, sheet.columns, sheet.cellCount, {}, {}, sheet.cellsOutside};
        sheet.forEachRow([&](uint32_t row, std::span<const Cell* const> cells) {
            for (const Cell* c : cells) {
                EXPECT_EQ(c->row, row);
                std::string text;
                switch (c->kind) {
                case CellKind::Text: text = "t:" + std::string(sheet.text(*c)); break;
                case CellKind::Number: text = "n:" + std::to_string(c->number); break;
                case CellKind::Date: text = "d:" + std::to_string(c->number); break;
                case CellKind::Time: text = "h:" + std::to_string(c->number); break;
                case CellKind::DateTime: text = "dt:" + std::to_string(c->number); break;
                case CellKind::Boolean: text = "b:" + std::to_string(c->number); break;
                }
                if (const std::string_view f = sheet.formula(*c); !f.empty()) text += " =" + std::string(f);
                seen.cells[{c->row, c->column}] = text;
                seen.rowOrder.push_back(std::to_string(c->row) + "," + std::to_string(c->column));
            }
        });
        sheets.push_back(std::move(seen));
    }
};

// Emits the calls a sheet start makes.
void startSheet(GridSink& sink, const char* name, uint32_t rows, uint32_t columns) {
    sink.outSectionType(1, 0, 0);
    if (name) sink.outSectionName(name);
    sink.outColumnListBegin();
    for (uint32_t c = 0; c < columns; ++c) {
        uint32_t word = 0;
        const uint16_t label[2] = {'A', 0};
        sink.outColumnLabel(label, 0x30100, 1, &word);
        sink.outColumnSetting(1285, word, 2);
    }
    sink.outColumnListEnd();
    const uint32_t info[3] = {12, rows, 1};
    sink.outTableInfo(info);
}

void number(GridSink& sink, double v, int32_t format = 0) {
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    sink.outDataCell(format ? 2 : 0, 0, format);
    sink.outDataValue(4, 0, bytes);
    sink.outSpecialChar(13);
    sink.outBreak(4, 0);
}

void text(GridSink& sink, const std::string& s) {
    sink.outTextCell(0, 0, 0);
    for (unsigned char c : s) {
        if (c == '\n') sink.outBreak(1, 0);
        else if (c == '\t') sink.outSpecialChar(1);
        else sink.outChar(c);
    }
    sink.outSpecialChar(13);
    sink.outBreak(4, 0);
}

void property(GridSink& sink, int32_t id, const std::string& value, const std::string& name = "") {
    sink.outTagBegin(0xA0010004, id, &id);
    if (!name.empty()) {
        sink.outTagBegin(0x201C0000, id, &id);
        for (unsigned char c : name) sink.outChar(c);
        sink.outTagEnd(0x201C0000, -1);
    }
    for (unsigned char c : value) sink.outChar(c);
    sink.outTagEnd(0xA0010004, -1);
}

TEST(NumberFormatCode, KeywordsAndSeparatorsBecomeTheWorkbooksOrNothing) {
    using sdc::host::WorkbookFormatCode;
    struct Case {
        const char* code;
        uint32_t language;
        std::optional<std::string> workbook;
    };
    const Case cases[] = {
        {"Standard", 1036, "General"},
        {"JJ/MM/AAAA HH:MM:SS", 1036, "dd/mm/yyyy hh:mm:ss"},
        {"NN J MMM AA", 1036, "ddd d mmm yy"},
        {"NNN", 1036, "dddd"},
        {"[HH]:MM:SS,00", 1036, "[hh]:mm:ss.00"},
        {"H:MM:SS AM/PM", 1036, "h:mm:ss AM/PM"},
        // The thousands separator is a no-break space between digit places;
        // before a fraction a space stays a space, and trailing padding goes.
        {"#\xc2\xa0##0,00;[RED]-#\xc2\xa0##0,00", 1036, "#,##0.00;[Red]-#,##0.00"},
        {"#\xc2\xa0##0 ?????" "/????? ", 1036, "#,##0 ?????" "/?????"}, // split: no trigraph
        {"# ##0,00 \"F\";-# ##0,00 \"F\"", 1036, "# ##0.00 \"F\";-# ##0.00 \"F\""},
        {"0,00 \xe2\x82\xac", 1036, "0.00 \"\xe2\x82\xac\""},
        {"0E+00", 1036, "0E+00"},
        // An escaped sign beyond ASCII stays one character; an escaped blank at the end is text.
        {"0,00\\\xe2\x82\xac", 1036, "0.00\\\xe2\x82\xac"},
        {"#,##0\\\xc3\xa9" "0", 1033, "#,##0\\\xc3\xa9" "0"},
        {"0\\ ", 1033, "0\\ "},
        {"MM/DD/YYYY", 1033, "mm/dd/yyyy"},
        {"#,##0.00", 1033, "#,##0.00"},
        {"0.00E+00", 1033, "0.00E+00"},
        // No safe equivalent: a currency keyword, a week number, a weekday
        // keyword the language lacks, an unknown language, a bracket left open.
        {"# ##0,00 CCC", 1036, std::nullopt},
        {"WW", 1036, std::nullopt},
        {"NN", 1033, std::nullopt},
        {"0.00", 1031, std::nullopt},
        {"[RED0.00", 1033, std::nullopt},
        {"\"open", 1033, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkbookFormatCode(c.code, c.language), c.workbook) << c.code;
}

TEST(GridSink, CellsLandWhereTheSkipsPutThem) {
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 5, 3);
    // Column 0: rows 0 and 3; then skips to column 2 row 1; the rest unskipped.
    number(sink, 1);
    sink.outSkipCells(2, 0, 0, 0);
    text(sink, "a\tb\nc");
    sink.outSkipCells(1, 0, 0, 0); // rest of column 0
    sink.outSkipCells(5, 0, 0, 0); // column 1 whole
    sink.outSkipCells(1, 0, 0, 0);
    number(sink, 2.5, 1);
    number(sink, 0.75, 2);
    number(sink, 3.25, 3);
    EXPECT_EQ(sink.outBreak(3, 0), 1); // control back at the sheet end
    ASSERT_EQ(r.sheets.size(), 1u);
    const Seen& s = r.sheets[0];
    EXPECT_EQ(s.name, "S");
    EXPECT_EQ(s.rows, 5u);
    EXPECT_EQ(s.columns, 3u);
    EXPECT_EQ(s.cellCount, 5u);
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "n:1.000000"}, {{3, 0}, "t:a\tb\nc"}, {{1, 2}, "d:2.500000"},
        {{2, 2}, "h:0.750000"}, {{3, 2}, "dt:3.250000"},
    };
    EXPECT_EQ(s.cells, expected);
    EXPECT_EQ(s.rowOrder, (std::vector<std::string>{"0,0", "1,2", "2,2", "3,0", "3,2"}));
    EXPECT_EQ(sink.firstSheetWithoutRecord(), -1);
}

TEST(GridSink, AFullColumnRunsIntoTheNext) {
    // After the last row of a column the filter skips 0 cells; the next cell
    // begins the next column.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 2, 2);
    number(sink, 1);
    number(sink, 2);
    sink.outSkipCells(0, 0, 0, 0);
    number(sink, 3);
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].cells.at({0, 1}), "n:3.000000");
}

TEST(GridSink, OneCellInTheFarCornerKeepsOneCell) {
    struct Keeper : Recorder {
        size_t kept = 0;
        void sheetDone(Sheet& sheet) override {
            kept = sheet.cells().size();
            Recorder::sheetDone(sheet);
        }
    } r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 32000, 256);
    for (int c = 0; c < 255; ++c) sink.outSkipCells(32000, 0, 0, 0);
    sink.outSkipCells(31999, 0, 0, 0);
    text(sink, "corner");
    sink.outBreak(2, 0);
    EXPECT_EQ(r.kept, 1u);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].rows, 32000u);
    EXPECT_EQ(r.sheets[0].columns, 256u);
    EXPECT_EQ(r.sheets[0].cells.at({31999, 255}), "t:corner");
}

TEST(GridSink, ARowCountOfZeroIs65536) {
    // The count is 16 bits: a cell in row 65535 makes it wrap to 0, and the
    // skips before such a cell wrap alike.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 0, 2);
    sink.outSkipCells(65535, 0, 0, 0);
    number(sink, 7);
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].rows, 65536u);
    EXPECT_EQ(r.sheets[0].cells.at({65535, 0}), "n:7.000000");
}

TEST(GridSink, SummaryPropertiesVersionsAndTheDateBase) {
    Recorder r;
    GridSink sink(CharacterSet::macRoman(), r);
    sink.outSectionType(1, 0, 0);
    sink.outSectionName("Bl\x8A" "tter");
    sink.outSectionType(1, 1, 0); // a repeat, not a second sheet
    property(sink, 38, "Ann");
    property(sink, 23, "11/04/02");
    property(sink, 501, "Accounts", "Dep\x8A");
    property(sink, 502, "no name");
    property(sink, 48, "3");
    property(sink, 57, "Ann");
    property(sink, 58, "draft");
    property(sink, 56, "11/04/02");
    property(sink, 58, "second, no author");
    property(sink, 57, "Ed");
    property(sink, 56, "02/28/03");
    sink.outSetAttribute(84, 2415020, 0, 0);
    // Format definitions carry characters that belong to no property.
    sink.outTagBegin(0xA0100000, 1, nullptr);
    sink.outSpecialChar(291);
    sink.outChar('/');
    sink.outTagEnd(0xA0100000, 1);
    sink.outColumnListBegin();
    sink.outColumnListEnd();
    const uint32_t info[3] = {12, 1, 1};
    sink.outTableInfo(info);
    sink.outBreak(2, 0);

    ASSERT_EQ(r.summaries, 1);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].name, "Blätter");
    const DocumentSummary& s = r.summary_;
    EXPECT_EQ(s.dateBase, 2415020);
    ASSERT_EQ(s.properties.size(), 5u);
    EXPECT_EQ(s.properties[0].id, 38);
    EXPECT_EQ(s.properties[0].value, "Ann");
    EXPECT_EQ(s.properties[2].name, "Depä");
    EXPECT_EQ(s.properties[2].value, "Accounts");
    EXPECT_EQ(s.properties[3].name, "");
    EXPECT_EQ(isoPropertyValue(s.properties[1]), "2002-11-04");
    ASSERT_EQ(s.versions.size(), 3u);
    EXPECT_EQ(s.versions[0].author, "Ann");
    EXPECT_EQ(s.versions[0].comment, "draft");
    EXPECT_EQ(s.versions[0].date, "11/04/02");
    EXPECT_EQ(s.versions[1].author, "");
    EXPECT_EQ(s.versions[1].comment, "second, no author");
    EXPECT_EQ(s.versions[2].author, "Ed");
    EXPECT_EQ(s.versions[2].date, "02/28/03");
}

TEST(GridSink, SheetsNotWantedAreCountedNotKept) {
    Recorder r;
    r.want = [](uint32_t index, const std::string&) { return index == 1; };
    GridSink sink(CharacterSet::windows1252(), r);
    for (const char* name : {"one", "two"}) {
        startSheet(sink, name, 2, 1);
        number(sink, 1);
        text(sink, "x");
        sink.outBreak(3, 0);
    }
    ASSERT_EQ(r.sheets.size(), 2u);
    EXPECT_TRUE(r.sheets[0].cells.empty());
    EXPECT_EQ(r.sheets[0].cellCount, 2u);
    EXPECT_EQ(r.sheets[1].cells.size(), 2u);
    EXPECT_EQ(sink.sheetsSeen(), 2u);
}

TEST(GridSink, ASheetWithoutItsNameIsNoted) {
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "named", 1, 1);
    sink.outBreak(3, 0);
    startSheet(sink, nullptr, 1, 1);
    number(sink, 1);
    sink.outBreak(2, 0);
    EXPECT_EQ(sink.firstSheetWithoutRecord(), 1);
}

TEST(GridSink, AReceiverFailureStopsTheDocumentAndComesBack) {
    Recorder r;
    r.onSheet = [] { throw std::runtime_error("disk full"); };
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 1, 1);
    number(sink, 1);
    EXPECT_FALSE(sink.abandoned());
    EXPECT_EQ(sink.outBreak(3, 0), 1);
    EXPECT_TRUE(sink.failed());
    EXPECT_TRUE(sink.abandoned());
    EXPECT_EQ(sink.outBreak(4, 0), 1); // every later call asks the filter to stop
    EXPECT_THROW(sink.rethrowFailure(), std::runtime_error);
}

TEST(GridSink, ASheetPastTheMemoryLimitStopsTheDocumentNamingIt) {
    // Long texts (each its own), then many small cells: either kind of growth
    // finds the limit.
    const std::string longText(70000, 'x');
    for (int kind : {0, 1}) {
        Recorder r;
        GridSink sink(CharacterSet::windows1252(), r);
        MemoryBudget budget(1 << 20);
        sink.useMemoryBudget(budget);
        startSheet(sink, "S", 65535, 200);
        for (int i = 0; i < 60000 && !sink.failed(); ++i) kind == 0 ? text(sink, std::to_string(i) + longText) : number(sink, i);
        ASSERT_TRUE(sink.failed()) << kind;
        EXPECT_TRUE(sink.abandoned());
        EXPECT_LE(sink.heldBytes(), uint64_t(3) << 20) << "stopped soon after the limit";
        try {
            sink.rethrowFailure();
            ADD_FAILURE() << "no failure";
        } catch (const MemoryLimitError& e) {
            EXPECT_EQ(e.limit, 1u << 20);
            EXPECT_NE(std::string(e.what()).find("1048576 bytes"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(r.sheets.empty()) << "no sheet handed on";
    }
    // Under the limit nothing changes.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    MemoryBudget budget(64 << 20);
    sink.useMemoryBudget(budget);
    startSheet(sink, "S", 20, 1);
    for (int i = 0; i < 20; ++i) text(sink, longText);
    sink.outBreak(2, 0);
    sink.finish();
    EXPECT_FALSE(sink.failed());
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].cells.size(), 20u);
}

TEST(GridSink, WhatTheReceiverKeepsCountsInTheSameBudget) {
    // Sheets of 64,000 numbers, about 1 MiB each, under a 1.5 MiB budget:
    // a receiver that takes the first sheet whole (the chosen sheet of a
    // CSV) moves its bytes, never counting them twice; a receiver that
    // keeps 1 MiB of its own from the start leaves too little for the first
    // sheet.
    for (const bool keepsMore : {false, true}) {
        MemoryBudget budget(3 << 19);
        struct Taker : DocumentReceiver {
            MemoryBudget& budget;
            bool more;
            Sheet taken;
            int sheets = 0;
            Taker(MemoryBudget& b, bool m) : budget(b), more(m) {}
            void summary(const DocumentSummary&) override {
                if (more) budget.keep(1 << 20);
            }
            bool wantsCells(uint32_t index, const std::string&) override { return index == 0; }
            void sheetDone(Sheet& sheet) override {
                if (sheets++ > 0) return;
                taken.swap(sheet);
                budget.keepHandedSheet(taken.heldBytes());
            }
        } taker(budget, keepsMore);
        GridSink sink(CharacterSet::windows1252(), taker);
        sink.useMemoryBudget(budget);
        for (int s = 0; s < 3 && !sink.failed(); ++s) {
            startSheet(sink, "S", 64000, 1);
            for (int i = 0; i < 64000 && !sink.failed(); ++i) number(sink, i);
            sink.outBreak(2, 0);
        }
        sink.finish();
        EXPECT_EQ(sink.failed(), keepsMore);
        EXPECT_EQ(taker.sheets, keepsMore ? 0 : 3);
        EXPECT_LE(budget.held(), uint64_t(3) << 19);
        if (keepsMore) {
            EXPECT_THROW(sink.rethrowFailure(), MemoryLimitError);
        }
    }
}

TEST(GridSink, ALongTextThatComesAgainIsKeptOnce) {
    // Two long texts alternating over many cells, as a document whose cells
    // share one long field text gives them: every cell reads its own text,
    // and the sheet holds each text once. Short texts and a long text that
    // differs in its last byte keep their own bytes. In ASCII, and in bytes
    // that are decoded when the sheet ends.
    for (const std::string& accent : {std::string("a"), std::string("\xE9")}) {
        const std::string one(70000, 'x'), two = std::string(69999, 'y') + accent, near = one.substr(1) + "z";
        Recorder r;
        GridSink sink(CharacterSet::windows1252(), r);
        startSheet(sink, "S", 1000, 1);
        for (int i = 0; i < 997; ++i) text(sink, i % 2 ? two : one);
        text(sink, near);
        text(sink, "short");
        text(sink, "short");
        EXPECT_LT(sink.heldBytes(), uint64_t(1) << 20);
        sink.outBreak(2, 0);
        sink.finish();
        ASSERT_FALSE(sink.failed());
        ASSERT_EQ(r.sheets.size(), 1u);
        const auto& cells = r.sheets[0].cells;
        ASSERT_EQ(cells.size(), 1000u);
        const std::string twoUtf8 = accent == "a" ? two : std::string(69999, 'y') + "\xC3\xA9";
        for (uint32_t i = 0; i < 997; ++i) ASSERT_EQ(cells.at({i, 0}), "t:" + (i % 2 ? twoUtf8 : one)) << i;
        EXPECT_EQ(cells.at({997, 0}), "t:" + near);
        EXPECT_EQ(cells.at({998, 0}), "t:short");
        EXPECT_EQ(cells.at({999, 0}), "t:short");
    }
}

TEST(GridSink, TextsOutsideAsciiAreDecodedWhereverTheyStand) {
    // Bytes are kept as they come and decoded when the sheet ends: every
    // text must keep its own bytes, before and after the ones that grow.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 6, 1);
    text(sink, "plain");
    text(sink, "caf\xE9");
    number(sink, 2);
    text(sink, "\x80 and\t\x93q\x94\n");
    text(sink, "");
    text(sink, "last");
    sink.outBreak(3, 0);
    startSheet(sink, "T", 1, 1);
    text(sink, "ascii");
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 2u);
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "t:plain"},
        {{1, 0}, "t:caf\xC3\xA9"},
        {{2, 0}, "n:2.000000"},
        {{3, 0}, "t:\xE2\x82\xAC and\t\xE2\x80\x9Cq\xE2\x80\x9D\n"},
        {{4, 0}, "t:"},
        {{5, 0}, "t:last"},
    };
    EXPECT_EQ(r.sheets[0].cells, expected);
    EXPECT_EQ(r.sheets[1].cells.at({0, 0}), "t:ascii");
}

TEST(GridSink, AFormulaGoesWithTheNextCellItsResultBegins) {
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 6, 1);
    sink.outExtension(kOutFormula, nullptr, 0, "1+2");
    number(sink, 3);
    number(sink, 4);  // no formula of its own
    sink.outExtension(kOutFormula, nullptr, 0, "\"caf\xE9\"&'\xC4rger'!A1");
    text(sink, "caf\xE9x");
    // A result that brought no cell (an empty text) takes its formula along.
    sink.outExtension(kOutFormula, nullptr, 0, "\"\"");
    sink.outSpecialChar(13);
    sink.outBreak(4, 0);
    text(sink, "plain");
    sink.outExtension(kOutFormula, nullptr, 0, "TRUE()");
    sink.outExtension(kOutBooleanCell, nullptr, 0, nullptr);
    number(sink, 1);
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "n:3.000000 =1+2"},
        {{1, 0}, "n:4.000000"},
        {{2, 0}, "t:caf\xC3\xA9x =\"caf\xC3\xA9\"&'\xC3\x84rger'!A1"},
        {{3, 0}, "t:plain"},
        {{4, 0}, "b:1.000000 =TRUE()"},
    };
    EXPECT_EQ(r.sheets[0].cells, expected);
}

TEST(GridSink, ARowCountChangedAmidCellsPlacesByTheFilterCount) {
    // Positions count column * rows + row as the filter does: a new row
    // count places the next cells from the same count, and cells below the
    // sheet's last row are not read back.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 4, 3);
    number(sink, 1);               // 0: row 0, column 0
    number(sink, 2);               // 1: row 1, column 0
    sink.outSkipCells(1, 0, 0, 0); // 2
    number(sink, 3);               // 3: row 3, column 0
    const uint32_t info[3] = {12, 2, 1};
    sink.outTableInfo(info);       // 4 is now row 0, column 2
    number(sink, 4);
    sink.outSkipCells(3, 0, 0, 0); // 5, 6 and 7: past a whole column
    number(sink, 5);               // 8: row 0, column 4
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    const Seen& s = r.sheets[0];
    EXPECT_EQ(s.rows, 2u);
    EXPECT_EQ(s.columns, 5u);
    EXPECT_EQ(s.cellCount, 5u);
    EXPECT_EQ(s.rowOrder, (std::vector<std::string>{"0,0", "0,2", "0,4", "1,0"}));
    EXPECT_EQ(s.cells.at({0, 4}), "n:5.000000");
}

TEST(GridSink, CellsPastTheAnnouncedSizeAreLeftOutAndCounted) {
    // A damaged count (the filter's row counter wrapped) runs on past the
    // columns the sheet announced: such cells would widen every row of the
    // output, so they are counted and left out; a sheet that announced no
    // columns keeps whatever comes.
    for (uint32_t labels : {2u, 0u}) {
        SCOPED_TRACE(labels);
        Recorder r;
        GridSink sink(CharacterSet::windows1252(), r);
        startSheet(sink, "S", 2, labels);
        for (int i = 0; i < 4; ++i) number(sink, i);   // the 2 x 2 cells announced
        sink.outSkipCells(40000, 0, 0, 0);              // far beyond
        number(sink, 9);
        number(sink, 10);
        sink.outBreak(2, 0);
        ASSERT_EQ(r.sheets.size(), 1u);
        const Seen& s = r.sheets[0];
        if (labels) {
            EXPECT_EQ(s.columns, 2u);
            EXPECT_EQ(s.cellCount, 4u);
            EXPECT_EQ(s.cellsOutside, 2u);
            EXPECT_EQ(s.cells.size(), 4u);
        } else {
            EXPECT_EQ(s.cellsOutside, 0u);
            EXPECT_EQ(s.cells.size(), 6u);
        }
    }
}

TEST(GridSink, ARunThatTurnsBackIsReadUpToTheTurn) {
    // A row count raised amid a column can place the next cell higher up in
    // the same column: the column is read up to there, by the merge of a
    // full sheet and by the sort of a sparse one alike.
    for (bool full : {true, false}) {
        Recorder r;
        GridSink sink(CharacterSet::windows1252(), r);
        startSheet(sink, "S", 10, 2);
        std::vector<std::string> expected;
        if (full) {
            for (int i = 0; i < 15; ++i) number(sink, i); // column 0, then rows 0 to 4 of column 1
            for (int row = 0; row < 10; ++row) {
                expected.push_back(std::to_string(row) + ",0");
                if (row <= 5) expected.push_back(std::to_string(row) + ",1");
            }
        } else {
            sink.outSkipCells(15, 0, 0, 0);
            expected = {"5,1"};
        }
        text(sink, "at five");  // 15: row 5, column 1
        const uint32_t info[3] = {12, 12, 1};
        sink.outTableInfo(info);
        text(sink, "turned");   // 16: row 4, column 1
        for (int i = 0; i < 7; ++i) text(sink, "after"); // rows 5 to 11
        sink.outBreak(2, 0);
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].rowOrder, expected) << (full ? "full" : "sparse");
        EXPECT_EQ(r.sheets[0].cells.at({5, 1}), "t:at five");
    }
}

TEST(GridSink, FullAndSparseSheetsReadBackAlike) {
    // The same cells, once filling their rows and once spread thin: the rows
    // come back in the same order either way.
    for (uint32_t height : {3u, 3000u}) {
        Recorder r;
        GridSink sink(CharacterSet::windows1252(), r);
        startSheet(sink, "S", height, 3);
        for (uint32_t c = 0; c < 3; ++c) {
            for (uint32_t row = 0; row < 3; ++row) {
                if ((row + c) % 2) {
                    sink.outSkipCells(1, 0, 0, 0);
                    continue;
                }
                text(sink, std::to_string(row) + "/" + std::to_string(c));
            }
            if (height > 3) sink.outSkipCells(static_cast<int32_t>(height - 3), 0, 0, 0);
        }
        sink.outBreak(2, 0);
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].rowOrder, (std::vector<std::string>{"0,0", "0,2", "1,1", "2,0", "2,2"}));
        EXPECT_EQ(r.sheets[0].cells.at({2, 2}), "t:2/2");
    }
}

TEST(GridSink, AFullSheetReadsBackRowByRowWholeAndInStretches) {
    // Every column holds every row: read back without comparing rows, the
    // same order as any other sheet, and any stretch of rows alone.
    struct Keep : DocumentReceiver {
        Sheet sheet;
        void sheetDone(Sheet& s) override { sheet.swap(s); }
    } keep;
    GridSink sink(CharacterSet::windows1252(), keep);
    startSheet(sink, "S", 4, 3);
    for (int i = 0; i < 12; ++i) number(sink, i);
    sink.outBreak(2, 0);
    auto order = [&](auto&& read) {
        std::vector<std::string> seen;
        read([&](uint32_t row, std::span<const Cell* const> cells) {
            for (const Cell* c : cells)
                seen.push_back(std::to_string(row) + "," + std::to_string(c->row) + "," + std::to_string(c->column) +
                               "=" + std::to_string(int(c->number)));
        });
        return seen;
    };
    EXPECT_EQ(order([&](auto&& visit) { keep.sheet.forEachRow(visit); }),
              (std::vector<std::string>{"0,0,0=0", "0,0,1=4", "0,0,2=8", "1,1,0=1", "1,1,1=5", "1,1,2=9", "2,2,0=2",
                                        "2,2,1=6", "2,2,2=10", "3,3,0=3", "3,3,1=7", "3,3,2=11"}));
    const std::vector<size_t> readable = keep.sheet.readableRunEnds();
    EXPECT_EQ(order([&](auto&& visit) { keep.sheet.forEachRowIn(2, 9, readable, visit); }),
              (std::vector<std::string>{"2,2,0=2", "2,2,1=6", "2,2,2=10", "3,3,0=3", "3,3,1=7", "3,3,2=11"}));
}

TEST(GridSink, BytesAfterCellsThatMovedTheStoreStayWithTheirText) {
    // A damaged stream may send values without a data-cell call while a
    // text is open; its later bytes still belong to that text, however far
    // the cell store has grown since.
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 0, 1);
    sink.outTextCell(0, 0, 0);
    sink.outChar('a');
    const double one = 1;
    unsigned char bytes[8];
    std::memcpy(bytes, &one, 8);
    for (int i = 0; i < 5000; ++i) sink.outDataValue(4, 0, bytes);
    sink.outChar('b');
    sink.outChar('\xE9');
    sink.outSpecialChar(13);
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].cells.at({0, 0}), "t:ab\xC3\xA9");
    EXPECT_EQ(r.sheets[0].cells.at({4999, 0}), "n:1.000000");
}

TEST(GridSink, ASkipAcrossSeveralColumns) {
    Recorder r;
    GridSink sink(CharacterSet::windows1252(), r);
    startSheet(sink, "S", 3, 4);
    text(sink, "a");               // row 0, column 0
    sink.outSkipCells(7, 0, 0, 0); // 1 to 7
    text(sink, "b");               // 8: row 2, column 2
    text(sink, "c");               // 9: row 0, column 3
    sink.outBreak(2, 0);
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].rowOrder, (std::vector<std::string>{"0,0", "0,3", "2,2"}));
    EXPECT_EQ(r.sheets[0].cells.at({2, 2}), "t:b");
    EXPECT_EQ(r.sheets[0].cells.at({0, 3}), "t:c");
}

// ---- Through the filter ------------------------------------------------------

std::vector<Seen> rebuild(const fx::Document& doc, DriveResult* outcome = nullptr, Recorder* into = nullptr,
                          const CharacterSet& characters = CharacterSet::windows1252()) {
    const FilterLibrary filter(SDC_FILTER_PATH);
    MemoryStorage storage(doc.streams());
    Recorder local;
    Recorder& r = into ? *into : local;
    GridSink sink(characters, r);
    const DriveResult result = runDocument(filter, storage.handle(), sink);
    if (outcome) *outcome = result;
    EXPECT_FALSE(sink.failed());
    return r.sheets;
}

TEST(GridSinkWithFilter, BuiltSheetsComeBackCellForCell) {
    fx::Document doc;
    doc.sheet("First")
        .number(0, 0, 1.5)
        .text(0, 2, "tab\there")
        .text(1, 1, "two\nlines")
        .formulaNumber(2, 0, 37653, fx::kClassDate)
        .formulaNumber(2, 1, 0.5, fx::kClassTime)
        .formulaNumber(2, 2, 36526.5, fx::kClassDateTime)
        .formulaText(4, 3, "result")
        .edit(5, 0, {"para 1", "para 2"});
    doc.sheet("Blank");
    doc.sheet("Second").number(3, 4, -2);
    DriveResult result;
    const auto sheets = rebuild(doc, &result);
    EXPECT_EQ(result.outcome, DocumentOutcome::Completed);
    ASSERT_EQ(sheets.size(), 2u); // a sheet without cells is not reported
    const std::map<std::pair<uint32_t, uint32_t>, std::string> first = {
        {{0, 0}, "n:1.500000"},     {{2, 0}, "t:tab\there"},   {{1, 1}, "t:two\nlines"},
        {{0, 2}, "d:37653.000000"}, {{1, 2}, "h:0.500000"},    {{2, 2}, "dt:36526.500000"},
        {{3, 4}, "t:result"},       {{0, 5}, "t:para 1\npara 2"},
    };
    EXPECT_EQ(sheets[0].name, "First");
    EXPECT_EQ(sheets[0].rows, 4u);
    EXPECT_EQ(sheets[0].columns, 6u);
    EXPECT_EQ(sheets[0].cells, first);
    EXPECT_EQ(sheets[1].name, "Second");
    EXPECT_EQ(sheets[1].rows, 5u);
    EXPECT_EQ(sheets[1].columns, 4u);
    EXPECT_EQ(sheets[1].cells, (std::map<std::pair<uint32_t, uint32_t>, std::string>{{{4, 3}, "n:-2.000000"}}));
}

// Texts in whole runs (option 119) rebuild the very sheets and summary that
// one call a byte does, in one set and in a multi-byte one, with the reader's
// window small enough that texts come in pieces.
TEST(GridSinkWithFilter, TextCallsRebuildTheSameSheetsAndSummary) {
    fx::Document texts;
    texts.sheet("First")
        .text(0, 0, "tab\there")
        .text(0, 1, std::string(3000, 'x') + "\n" + std::string(2000, 'y'))
        .text(1, 1, "two\nlines")
        .formulaText(4, 3, "result")
        .edit(5, 0, {"para 1", "para\t2"});
    texts.sheet("Second").text(3, 4, "caf\xe9");
    fx::Document shiftJis = texts;
    const std::string japanese = iconvEncode("SHIFT_JIS", "日本語のテキスト");
    shiftJis.info.charset = 64;
    shiftJis.info.title = {japanese};
    shiftJis.info.user[0] = fx::UserField{fx::FixedText(japanese), fx::FixedText(japanese)};
    shiftJis.versions.add(japanese, japanese, fx::dateValue(2001, 2, 4));
    shiftJis.sheet("Second").text(0, 0, japanese + "\n" + japanese).edit(1, 0, {japanese, japanese});
    std::vector<std::pair<std::string, fx::Document>> docs = {
        {"texts", texts}, {"example", fx::exampleDocument()}, {"shift-jis", shiftJis}};
    for (auto& [name, doc] : docs) {
        SCOPED_TRACE(name);
        setOption(kOptionReaderBufferKiB, 1);
        auto rebuilt = [&](uint32_t textCalls) {
            setOption(kOptionTextCalls, textCalls);
            auto r = std::make_unique<Recorder>();
            MemoryStorage storage(doc.streams());
            const auto recorded = recordedCharacterSetCode(storage.handle());
            rebuild(doc, nullptr, r.get(), *CharacterSet::forRecordedCode(recorded.value_or(1)).set);
            return r;
        };
        const auto bytes = rebuilt(0), runs = rebuilt(1);
        ASSERT_EQ(bytes->sheets.size(), runs->sheets.size());
        for (size_t i = 0; i < bytes->sheets.size(); ++i) {
            EXPECT_EQ(bytes->sheets[i].name, runs->sheets[i].name);
            EXPECT_EQ(bytes->sheets[i].cells, runs->sheets[i].cells);
            EXPECT_EQ(bytes->sheets[i].rowOrder, runs->sheets[i].rowOrder);
        }
        ASSERT_EQ(bytes->summary_.properties.size(), runs->summary_.properties.size());
        for (size_t i = 0; i < bytes->summary_.properties.size(); ++i) {
            EXPECT_EQ(bytes->summary_.properties[i].name, runs->summary_.properties[i].name);
            EXPECT_EQ(bytes->summary_.properties[i].value, runs->summary_.properties[i].value);
        }
        ASSERT_EQ(bytes->summary_.versions.size(), runs->summary_.versions.size());
        for (size_t i = 0; i < bytes->summary_.versions.size(); ++i)
            EXPECT_EQ(bytes->summary_.versions[i].comment, runs->summary_.versions[i].comment);
    }
    clearOption(kOptionTextCalls);
    clearOption(kOptionReaderBufferKiB);
}

TEST(GridSinkWithFilter, FullAndSparseColumns) {
    fx::Document doc;
    auto& sheet = doc.sheet("Grid");
    for (uint16_t row = 0; row < 3; ++row) sheet.number(0, row, row).number(1, row, 10 + row);
    sheet.text(255, 31999, "corner");
    const auto sheets = rebuild(doc);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows, 32000u);
    EXPECT_EQ(sheets[0].columns, 256u);
    EXPECT_EQ(sheets[0].cells.size(), 7u);
    EXPECT_EQ(sheets[0].cells.at({2, 1}), "n:12.000000");
    EXPECT_EQ(sheets[0].cells.at({31999, 255}), "t:corner");
}

TEST(GridSinkWithFilter, TheLastRowOfASheet) {
    fx::Document doc;
    doc.sheet("Tall").number(0, 65535, 7).number(1, 0, 1).number(1, 65535, 2);
    const auto sheets = rebuild(doc);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows, 65536u);
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{65535, 0}, "n:7.000000"}, {{0, 1}, "n:1.000000"}, {{65535, 1}, "n:2.000000"}};
    EXPECT_EQ(sheets[0].cells, expected);
}

TEST(GridSinkWithFilter, AReceiverWithAllItNeedsEndsTheDocumentThere) {
    struct FirstOnly : Recorder {
        bool satisfied() const override { return !sheets.empty(); }
    } r;
    const FilterLibrary filter(SDC_FILTER_PATH);
    MemoryStorage storage(fx::exampleDocument().streams());
    GridSink sink(CharacterSet::windows1252(), r);
    const DriveResult result = runDocument(filter, storage.handle(), sink);
    EXPECT_EQ(result.outcome, DocumentOutcome::Abandoned);
    EXPECT_EQ(result.sections, 1u);
    EXPECT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(storage.childrenOpen(), 0u); // closed all the same
}

TEST(GridSinkWithFilter, SummaryOfTheExampleDocument) {
    Recorder r;
    rebuild(fx::exampleDocument(), nullptr, &r);
    const DocumentSummary& s = r.summary_;
    ASSERT_NE(s.find(6), nullptr);
    EXPECT_EQ(s.find(6)->value, "Household budget");
    ASSERT_NE(s.find(501), nullptr);
    EXPECT_EQ(s.find(501)->name, "Department");
    EXPECT_EQ(s.find(48)->value, "3");
    EXPECT_EQ(s.find(28)->value, "09:05:07");
    ASSERT_EQ(s.versions.size(), 2u);
    EXPECT_EQ(s.versions[1].comment, "figures checked");
    EXPECT_EQ(s.dateBase, kDefaultDateBase);
}

// Documents recorded in single- and multi-byte sets: every text (cells,
// paragraphs, sheet names, properties, user fields, versions) reads back as
// iconv reads it, in the set the document records.
TEST(GridSinkWithFilter, TextsInTheRecordedCharacterSet) {
    const struct {
        uint16_t code;
        const char* iconvName;
        const char* cell;  // UTF-8
        const char* other; // a second text, for the name, properties and versions
    } cases[] = {
        {1, "CP1252", "Café “quoted” €", "Größe"},
        {34, "CP1251", "Привет, мир", "Отчёт"},
        {33, "CP1250", "Zażółć gęślą", "Łódź"},
        {35, "CP1253", "Καλημέρα", "Ώρα"},
        {37, "CP1255", "שלום עולם", "דוח"},
        {64, "SHIFT_JIS", "日本語のテキスト", "表計算"},
        {60, "CP932", "売上①", "予算"},
        {67, "GBK", "中文文本", "预算"},
        {68, "BIG5", "中文繁體", "預算"},
        {79, "EUC-KR", "한국어 텍스트", "예산"},
        {69, "EUC-JP", "日本語", "予算"},
        {76, "UTF-8", "ü € 日本", "Ærø"},
        {72, "ISO-2022-JP", "日本語", "予算"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconvName);
        const std::string cell = iconvEncode(c.iconvName, c.cell), other = iconvEncode(c.iconvName, c.other);
        fx::Document doc;
        doc.info.charset = c.code;
        doc.info.title = {other};
        doc.info.created = fx::Stamp{fx::FixedText(other), fx::dateValue(2001, 2, 3)};
        doc.info.user[0] = fx::UserField{fx::FixedText(other), fx::FixedText(other)};
        doc.versions.add(other, cell, fx::dateValue(2001, 2, 4));
        doc.sheet(other)
            .text(0, 0, cell)
            .text(0, 1, cell + "\n" + other)
            .edit(1, 0, {cell, other})
            .text(2, 0, "ascii");
        MemoryStorage storage(doc.streams());
        const auto recorded = recordedCharacterSetCode(storage.handle());
        ASSERT_TRUE(recorded);
        const CharacterSet& set = *CharacterSet::forRecordedCode(*recorded).set;
        Recorder r;
        const auto sheets = rebuild(doc, nullptr, &r, set);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].name, c.other);
        const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
            {{0, 0}, std::string("t:") + c.cell},
            {{1, 0}, std::string("t:") + c.cell + "\n" + c.other},
            {{0, 1}, std::string("t:") + c.cell + "\n" + c.other},
            {{0, 2}, "t:ascii"},
        };
        EXPECT_EQ(sheets[0].cells, expected);
        const DocumentSummary& s = r.summary_;
        ASSERT_NE(s.find(6), nullptr);
        EXPECT_EQ(s.find(6)->value, c.other);
        ASSERT_NE(s.find(38), nullptr);
        EXPECT_EQ(s.find(38)->value, c.other);
        ASSERT_NE(s.find(501), nullptr);
        EXPECT_EQ(s.find(501)->name, c.other);
        EXPECT_EQ(s.find(501)->value, c.other);
        ASSERT_EQ(s.versions.size(), 1u);
        EXPECT_EQ(s.versions[0].author, c.other);
        EXPECT_EQ(s.versions[0].comment, c.cell);
    }
}

// A text cut in the middle of a character loses that character alone: the
// next text, even one stored right after it, is whole.
TEST(GridSinkWithFilter, ACutCharacterSpoilsOnlyItsOwnText) {
    fx::Document doc;
    doc.info.charset = 64; // Shift-JIS: 0x93 0xFA is one character
    doc.sheet("S").text(0, 0, "\x93\xFA\x93").text(0, 1, "\xFA" "A").text(0, 2, "\x93\xFA");
    Recorder r;
    const auto sheets = rebuild(doc, nullptr, &r, *CharacterSet::forRecordedCode(64).set);
    ASSERT_EQ(sheets.size(), 1u);
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "t:日\ufffd"}, {{1, 0}, "t:\ufffdA"}, {{2, 0}, "t:日"}};
    EXPECT_EQ(sheets[0].cells, expected);
}

} // namespace
