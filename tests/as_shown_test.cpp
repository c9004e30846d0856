// Documents as they show their cells (--as-shown), end to end through the
// filter's number formats and their parts: a French and a German document,
// in English and in their own language, the CSV of every cell.
#include "csv_writer.h"

#include "host/driver/driver.h"
#include "host/services/host_control.h"
#include "host/sinks/grid_sink.h"
#include "host/sinks/shown_cells.h"
#include "host/streams/memory_storage.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/numfmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fx = sdc::fixtures;
using namespace sdc::host;

// The kind, not the letters, says what a part means. JJ is 17, a day, in the French codes and 20,
// a short year, in the German MMM JJ; MM is 7 in a date and 5, the minutes, in [HH]:MM. The signs
// have names here, and the keyword kinds stand as plain numbers in the tables.
constexpr int16_t kText = -1, kSymbol = -2, kDigits = -5, kDecimal = -6, kThousands = -7, kDateSep = -18,
                  kTimeSep = -19;
// As the class of a formula's result this makes the stored 1 come out as TRUE, VRAI or WAHR
// instead of a number.
constexpr uint16_t kBooleanClass = 1024;

// In a set of numbers such as {0, 4, 2, 0} for # ##0,00, the second and third count the digit
// places before and after the decimal sign; 0,0% has {0, 1, 1, 0}.
fx::SubFormat Parts(std::vector<std::pair<std::string, int16_t>> parts, uint16_t type,
                    std::array<uint16_t, 4> numbers = {}, uint8_t thousands = 0) {
    fx::SubFormat sub;
    sub.symbols = std::move(parts);
    sub.a = type;
    sub.b = thousands;
    sub.c = numbers;
    return sub;
}

// The sections are stored by position, so subs must follow the order of the code's semicolons. op1
// and op2 go with the conditions of the first two: key 105 passes 5 for its [>0] and 3 for its
// [<0].
fx::FormatEntry Entry(uint32_t key, std::string code, uint16_t type, std::vector<fx::SubFormat> subs,
                      uint16_t op1 = 0, uint16_t op2 = 0) {
    fx::FormatEntry e{key, std::move(code), uint16_t(type | fx::format_type::kUser)};
    for (size_t i = 0; i < subs.size(); ++i) e.sub[i] = subs[i];
    e.op1 = op1;
    e.op2 = op2;
    return e;
}

// One sheet: a column per format (its key given by the style of the
// column), the values down each column; then a truth value and a date a
// formula computed, in the general format, and a text.
fx::Document Document(const fx::FormatTable& table, const std::vector<uint32_t>& keys,
                      const std::vector<std::vector<double>>& values) {
    fx::ItemPool pool;
    std::vector<std::pair<uint16_t, uint32_t>> items;
    std::vector<fx::PoolItem> sets;
    // Column i reaches its key in three steps that share one index: the column's run names set i,
    // set i names item i, and item i holds keys[i]. A key given twice gets two items and two sets,
    // so two columns can share one format.
    for (uint16_t i = 0; i < keys.size(); ++i) {
        items.push_back({i, keys[i]});
        sets.push_back(fx::attributeSetItem(i, "", {{fx::kNumberFormatWhich, fx::kNumberFormatSlot, i}}));
    }
    pool.numberFormats(items);
    pool.attributeSets(sets);
    fx::Document doc;
    auto& s = doc.sheet("s");
    // values needs a list for each key, though the lists may differ in length. The 8-bit column
    // counter needs fewer than 256 keys.
    for (uint8_t c = 0; c < keys.size(); ++c) {
        for (uint16_t r = 0; r < values[c].size(); ++r) s.number(c, r, values[c][r]);
        // One run from row 0 through row 31999 puts the whole column in set c, which also covers
        // the 30000 rows of the large sheet below.
        s.blockRecord(c, fx::attributeRunsRecord({{31999, c}}));
    }
    // The column after the formatted ones gets no run, so its cells show what happens without a
    // column format.
    const auto last = uint8_t(keys.size());
    s.formulaNumber(last, 0, 1, kBooleanClass).formulaNumber(last, 1, 37653, fx::kClassDate).text(last, 2, "texte");
    // The pool goes to the styles and the format table to the prologue of the document, so a
    // format is found only when the filter joins the two.
    doc.styles.before.push_back(pool.record());
    doc.prologue.push_back(table.record());
    return doc;
}

// Hands the formats, their language and the cell styles on to cells as the filter reports them,
// and keeps the first sheet, so that the CSV can be written once the run is over.
struct Shown : DocumentReceiver {
    explicit Shown(ShownLanguage language) : cells(language) {}
    ShownCells cells;
    Sheet sheet;
    bool have = false;
    int64_t dateBase = kDefaultDateBase;
    void summary(const DocumentSummary& s) override { dateBase = s.dateBase; }
    bool wantsNumberFormats() const override { return true; }
    void numberFormat(const NumberFormatDescription& f) override { cells.numberFormat(f); }
    void formatLanguage(uint32_t language) override { cells.formatLanguage(language); }
    void cellStyle(const CellStyle& style) override { cells.cellStyle(style); }
    void sheetDone(Sheet& s) override {
        // Swapping takes the cells over without copying them. Later sheets are left alone, as have
        // is already set.
        if (!have) sheet.swap(s);
        have = true;
    }
};

class AsShown : public ::testing::Test {
protected:
    void SetUp() override {
        // The options are set for the whole process, not for one document, so TearDown clears the
        // same three again; otherwise they would reach the tests that follow.
        setOption(kOptionWorkbookCalls, 1);
        setOption(kOptionCellFormats, 1);
        setOption(kOptionFormatSections, 1);
    }
    void TearDown() override {
        clearOption(kOptionWorkbookCalls);
        clearOption(kOptionCellFormats);
        clearOption(kOptionFormatSections);
    }

    // The CSV of the document's sheet with every cell as shown, and the notes.
    std::string csv(const fx::Document& doc, ShownLanguage language, std::vector<std::string>* notes = nullptr,
                    unsigned threads = 1) {
        Shown shown(language);
        const FilterLibrary filter(SDC_FILTER_PATH);
        MemoryStorage storage(doc.streams());
        GridSink sink(CharacterSet::windows1252(), shown);
        runDocument(filter, storage.handle(), sink);
        // An ASSERT cannot stand here, since it returns without a value and this method returns a
        // string.
        EXPECT_TRUE(shown.have);
        std::vector<std::string> pieces;
        {
            // The pieces are joined only after the flush and the end of this block, when the
            // buffer holds back no text.
            sdc::conv::OutputBuffer out(&pieces);
            MemoryBudget unlimited;
            sdc::conv::CsvOptions options;
            options.sheetThreads = threads;
            // The last argument is what makes the writer show cells in their formats. The date
            // base comes from the document's summary, or is the default if none came.
            sdc::conv::writeCsvSheet(out, shown.sheet, options, shown.dateBase, unlimited, &shown.cells);
            out.flush();
        }
        if (notes) *notes = shown.cells.notes();
        std::string text;
        for (const std::string& p : pieces) text += p;
        return text;
    }
};

// A French document: codes in French keywords and signs, the parts in the
// kinds the program scanned them into.
fx::FormatTable FrenchTable() {
    fx::FormatTable t;
    // 1036 is French. It matters when the caller passes a null locale, which shows the cells in
    // the document's own language.
    t.language1 = 1036;
    const std::vector<std::pair<std::string, int16_t>> number = {
        {"#", kDigits}, {"\xa0", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits}};
    // The negative section carries its minus sign as a text part, so -1234.567 must be shown
    // without a second sign: -1,234.57. [RED] has no part in the list.
    auto negative = number;
    negative.insert(negative.begin(), {"-", kText});
    t.entries = {
        Entry(100, "JJ/MM/AAAA", fx::format_type::kDate,
              {Parts({{"JJ", 17}, {"/", kDateSep}, {"MM", 7}, {"/", kDateSep}, {"AAAA", 21}}, 2)}),
        Entry(101, "# ##0,00;[RED]-# ##0,00", fx::format_type::kNumber,
              {Parts(number, 16, {0, 4, 2, 0}, 1), Parts(negative, 16, {0, 4, 2, 0}, 1)}, 6),
        Entry(102, "NNNNJ MMMM AAAA", fx::format_type::kDate,
              {Parts({{"NNNN", 23}, {"J", 16}, {" ", kText}, {"MMMM", 9}, {" ", kText}, {"AAAA", 21}}, 2)}),
        Entry(103, "[HH]:MM", fx::format_type::kTime,
              {Parts({{"[", kSymbol}, {"HH", 11}, {"]", kSymbol}, {":", kTimeSep}, {"MM", 5}}, 4, {1, 0, 0, 0}, 1)}),
        Entry(104, "0,0%", fx::format_type::kPercent,
              {Parts({{"0", kDigits}, {",", kDecimal}, {"0", kDigits}, {"%", kText}}, 128, {0, 1, 1, 0})}),
        // [>0]0" €";[<0]-0" €";"z\xe9ro"
        Entry(105, "[>0]0\" \x80\";[<0]-0\" \x80\";\"z\xe9ro\"", fx::format_type::kNumber,
              {Parts({{"0", kDigits}, {" \x80", kText}}, 16, {0, 1, 0, 0}),
               Parts({{"-", kText}, {"0", kDigits}, {" \x80", kText}}, 16, {0, 1, 0, 0}),
               Parts({{"z\xe9ro", kText}}, 1)},
              5, 3),
    };
    return t;
}

TEST_F(AsShown, AFrenchDocumentInEnglishAndInFrench) {
    // 30 is the system's short date, a built-in key the table leaves out.
    const fx::Document doc = Document(FrenchTable(), {100, 101, 102, 103, 104, 105, 30},
                                      {{37653}, {-1234.567, 0.125}, {37653}, {1.5}, {0.1234}, {7, -7, 0}, {37653}});
    // Names and number signs turn English, while the order of the parts and fixed text such as
    // z\xe9ro stay as the code has them. The first column keeps the day in front, but built-in key
    // 30 follows the locale: 2/1/03. A value of 1.5 days is 36:00, as [HH] does not start again at
    // 24, and 0.125, an exact tie, rounds up to 0.13.
    EXPECT_EQ(csv(doc, {&englishLocale()}),
              "01/02/2003,\"-1,234.57\",\"Saturday, 1 February 2003\",36:00,12.3%,7 \xe2\x82\xac,2/1/03,TRUE\n"
              ",0.13,,,,-7 \xe2\x82\xac,,2/1/03\n"
              ",,,,,z\xc3\xa9ro,,texte\n");
    // The literal is split after \xa0 because a hex escape would also take in the digits 234. NNNN
    // brings the locale's own separator: a comma in English, only a space in French, so this date
    // needs no quotes, while 0,13 now does.
    EXPECT_EQ(csv(doc, {nullptr}), // the document's own language
              "01/02/2003,\"-1\xc2\xa0" "234,57\",samedi 1 f\xc3\xa9vrier 2003,36:00,\"12,3%\",7 \xe2\x82\xac,01/02/03,VRAI\n"
              ",\"0,13\",,,,-7 \xe2\x82\xac,,01/02/03\n"
              ",,,,,z\xc3\xa9ro,,texte\n");
}

TEST_F(AsShown, AGermanDocumentInEnglishAndInGerman) {
    fx::FormatTable t;
    // 1031 is German. In key 101 the parts of kind 0, [$ and -407 and ], show nothing; only the
    // euro sign between them does.
    t.language1 = 1031;
    t.entries = {
        Entry(100, "TT.MM.JJJJ", fx::format_type::kDate,
              {Parts({{"TT", 17}, {".", kDateSep}, {"MM", 7}, {".", kDateSep}, {"JJJJ", 21}}, 2)}),
        Entry(101, "#.##0,00 [$\x80-407]", fx::format_type::kCurrency,
              {Parts({{"#", kDigits}, {".", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits},
                      {" ", kText}, {"[$", 0}, {"\x80", kText}, {"-407", 0}, {"]", 0}},
                     8, {0, 4, 2, 0}, 1)}),
        Entry(102, "NNNNT. MMMM JJJJ", fx::format_type::kDate,
              {Parts({{"NNNN", 23}, {"T", 16}, {". ", kText}, {"MMMM", 9}, {" ", kText}, {"JJJJ", 21}}, 2)}),
        Entry(103, "MMM JJ", fx::format_type::kDate, {Parts({{"MMM", 8}, {" ", kText}, {"JJ", 20}}, 2)}),
    };
    const fx::Document doc = Document(t, {100, 101, 102, 103, 30}, {{36525}, {1234.5}, {37681}, {37681}, {36525}});
    // Day 37681 is 1 March 2003, chosen because the German name, full and short, has an umlaut.
    // The dot after the day is a text part and stays in English, while the thousands and decimal
    // signs change places.
    EXPECT_EQ(csv(doc, {&englishLocale()}),
              "31.12.1999,\"1,234.50 \xe2\x82\xac\",\"Saturday, 1. March 2003\",Mar 03,12/31/99,TRUE\n"
              ",,,,,2/1/03\n"
              ",,,,,texte\n");
    EXPECT_EQ(csv(doc, {localeNamed("de")}),
              "31.12.1999,\"1.234,50 \xe2\x82\xac\",\"Samstag, 1. M\xc3\xa4rz 2003\",M\xc3\xa4r 03,31.12.99,WAHR\n"
              ",,,,,01.02.03\n"
              ",,,,,texte\n");
}

TEST_F(AsShown, ACodeThatCannotBeShownFallsBackWithOneNote) {
    fx::FormatTable t;
    t.language1 = 1033;
    // Key 100 fails on its calendar, key 101 on a part of kind 99, though its code 0.0 looks
    // ordinary: the parts decide, not the code's text.
    t.entries = {Entry(100, "[~jewish]D MMMM YYYY", fx::format_type::kDate,
                       {Parts({{"[~", -17}, {"jewish", -16}, {"]", -17}, {"D", 16}, {" ", kText}, {"MMMM", 9},
                               {" ", kText}, {"YYYY", 21}},
                              2)}),
                 Entry(101, "0.0", fx::format_type::kNumber, {Parts({{"0", kDigits}, {"?", 99}}, 16)})};
    std::vector<std::string> notes;
    // Key 100 serves two columns and three cells but must give a single note. Key 5032 is not in
    // the table at all, so its note has no code to quote.
    const fx::Document doc = Document(t, {100, 100, 101, 5032}, {{37653, 37654}, {37653}, {2.5}, {37653}});
    EXPECT_EQ(csv(doc, {&englishLocale()}, &notes),
              "2/1/03,2/1/03,2.5,2/1/03,TRUE\n2/2/03,,,,2/1/03\n,,,,texte\n");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "number format 100 \"[~jewish]D MMMM YYYY\" cannot be shown (a calendar of its own); its "
                         "cells are shown in the short date format",
                         "number format 101 \"0.0\" cannot be shown (a part of kind 99 in a number); its cells are "
                         "shown in the general format",
                         "number format 5032 cannot be shown (its code is not known); its cells are shown in the short "
                         "date format",
                     }));
}

TEST_F(AsShown, ALargeSheetOnSeveralThreadsIsTheSameText) {
    // Enough cells for the rows to be shared out, each stretch finding its
    // cells' styles on its own.
    fx::FormatTable t;
    t.language1 = 1033;
    t.entries = {Entry(100, "YYYY-MM-DD", fx::format_type::kDate,
                       {Parts({{"YYYY", 21}, {"-", kText}, {"MM", 7}, {"-", kText}, {"DD", 17}}, 2)}),
                 Entry(101, "0.0", fx::format_type::kNumber,
                       {Parts({{"0", kDigits}, {".", kDecimal}, {"0", kDigits}}, 16, {0, 1, 1, 0})})};
    std::vector<std::vector<double>> values(4);
    // The address difference is the column's index, so row 0 holds 30000, 30000.25, 30000.5 and
    // 30000.75. The fractions show in the 0.0 columns as 30000.3 and 30000.8 and must not move the
    // day in the date columns.
    for (int r = 0; r < 30000; ++r)
        for (auto& column : values) column.push_back(30000 + r + 0.25 * double(&column - values.data()));
    const fx::Document doc = Document(t, {100, 101, 100, 101}, values);
    const std::string one = csv(doc, {&englishLocale()});
    EXPECT_EQ(one.substr(0, 42), "1982-02-18,30000.3,1982-02-18,30000.8,TRUE");
    // The text from one thread is the measure: four threads must give the same rows in the same
    // order, byte for byte.
    EXPECT_EQ(csv(doc, {&englishLocale()}, nullptr, 4), one);
}

} // namespace
