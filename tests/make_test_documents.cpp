// Writes the documents the converter's end-to-end tests run on into a
// directory, one NAME.sdc each: the bundled example, hostile sheet names,
// both recorded character sets, and every kind of refusal and damage.
//
//   sdcconv-test-documents DIR
//   sdcconv-test-documents --seeds DIR   the fuzz targets' seed documents instead
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/formula_tokens.h"
#include "sdc/fixtures/numfmt.h"
#include "sdc/fixtures/objects.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/seeds.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace fx = sdc::fixtures;

namespace {

void write(const std::filesystem::path& dir, const std::string& name, const fx::StreamMap& streams) {
    fx::writeCompoundFile((dir / (name + ".sdc")).string(), streams);
}

fx::StreamMap without(fx::StreamMap streams, std::initializer_list<const char*> names) {
    for (const char* name : names) streams.erase(name);
    return streams;
}

// Three sheets as the chart sample has them: numbers on the first two, the
// objects on every one.
// An item pool whose one attribute set merges each cell it styles with the
// cell on its right (a merge item of two columns, one row).
fx::Chunk mergingPool() {
    constexpr uint16_t kMergeWhich = 138; // merged areas, in pool version 9: columns, rows
    fx::ItemPool pool;
    pool.arrays.push_back({kMergeWhich, kMergeWhich, 0, {fx::PoolItem{0, 1, fx::cat({fx::le16(2), fx::le16(1)})}}});
    pool.numberFormats({{0, 0}});
    pool.attributeSets({fx::attributeSetItem(0, "", {{kMergeWhich, kMergeWhich, 0}})});
    return pool.record();
}

fx::Document threeSheets() {
    fx::Document doc;
    auto& first = doc.sheet("data1");
    auto& second = doc.sheet("data2");
    const double values[3][4] = {{1, 4, 12, 2}, {2, 5, 8, 3}, {3, 6, 4, 4}};
    for (uint8_t r = 0; r < 3; ++r)
        for (uint8_t c = 0; c < 4; ++c) {
            first.number(uint8_t(3 + c), uint8_t(15 + r), values[r][c]);
            second.number(c, r, values[r][c]);
        }
    doc.sheet("Table3");
    // Properties as real files fill them (their fields padded, not empty).
    doc.info.title = {"testChart"};
    doc.info.subject = {std::string(60, ' ')};
    doc.info.comment = {std::string(250, ' ')};
    doc.info.keywords = {std::string(120, ' ')};
    return doc;
}

fx::Document oneSheet() {
    fx::Document doc;
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    const bool seeds = argc == 3 && std::string(argv[1]) == "--seeds";
    if (argc != 2 && !seeds) {
        std::fprintf(stderr, "usage: sdcconv-test-documents [--seeds] DIR\n");
        return 2;
    }
    try {
        if (seeds) {
            const std::filesystem::path dir = argv[2];
            std::filesystem::create_directories(dir);
            for (const fx::Seed& seed : fx::seedDocuments()) write(dir, "seed-" + seed.name, seed.streams);
            return 0;
        }
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);

        write(dir, "example", fx::exampleDocument().streams());

        {
            // Sheet names that must not become paths, hidden files or clashes.
            fx::Document doc;
            const char* names[] = {"a/b", "..", "", "dup", "dup", "DUP", "ctl\x01\x1f\x7f", ".hidden",
                                   "back\\slash", "../../escape", "/", "   ", "a:b*c?", "History", "'quoted'"};
            uint8_t column = 0;
            for (const char* name : names) doc.sheet(name).number(0, 0, column++);
            doc.sheet(std::string(200, 'L')).text(0, 0, "long");
            write(dir, "hostile-names", doc.streams());
        }
        {
            // Sheets a workbook must rename (a name of another only in case,
            // forbidden characters, over 31 characters, a reserved name,
            // quotes, brackets), each holding its number in A1, and a first
            // sheet whose formulas refer to each, with the value as result.
            namespace ft = fx::tokens;
            fx::Document doc;
            const char* names[] = {"Data", "DATA", "a:b", "A name far longer than thirty-one characters", "History",
                                   "'quoted'", "[q]", "It's", "Two words"};
            fx::SheetBuilder& refs = doc.sheet("Refs");
            for (uint16_t i = 0; i < std::size(names); ++i) {
                fx::Formula f;
                f.flags = fx::result_flag::kNumber;
                f.number = i + 1;
                f.data = ft::Formula({ft::Cell(0, 0, 0x05, uint16_t(i + 1))});
                refs.entry(0, fx::Entry::formulaOf(i, f));
            }
            for (uint16_t i = 0; i < std::size(names); ++i) doc.sheet(names[i]).number(0, 0, i + 1);
            write(dir, "renamed-sheets", doc.streams());
        }
        {
            // Mac Roman: 0x8A is a-umlaut, 0x80 A-umlaut, 0xA7 sharp s, 0xDB the euro sign.
            fx::Document doc;
            doc.info.charset = 2;
            doc.info.title = {"Gr\x8A\xA7" "e"};
            doc.sheet("\x80rger").text(0, 0, "K\x8Ase \xDB");
            write(dir, "mac-roman", doc.streams());
        }
        {
            // Shift-JIS (code 64): 0x93 0xFA 0x96 0x7B is "Japan", two characters of two bytes each.
            fx::Document doc;
            doc.info.charset = 64;
            doc.info.title = {"\x93\xFA\x96\x7B"};
            doc.sheet("\x93\xFA").text(0, 0, "\x93\xFA\x96\x7B").text(1, 0, "\x96\x7B\x93");
            write(dir, "shift-jis", doc.streams());
        }
        {
            // A version comment of 300 characters, more than a workbook's custom property holds.
            fx::Document doc;
            doc.info.created = {{"Ann"}, fx::dateValue(2007, 3, 20), fx::timeValue(17, 16, 44)};
            doc.versions.add("Ann", std::string(300, 'c'), fx::dateValue(2007, 3, 21));
            doc.sheet("S").number(0, 0, 1);
            write(dir, "long-version-comment", doc.streams());
        }
        {
            // Mac Arabic (code 41), which iconv cannot decode: read as Windows-1252.
            fx::Document doc;
            doc.info.charset = 41;
            doc.sheet("S").text(0, 0, "caf\xE9");
            write(dir, "mac-arabic", doc.streams());
        }
        {
            // Windows-1252: 0x80 the euro sign, 0xE4 a-umlaut, 0x93 and 0x94 quotes.
            fx::Document doc;
            doc.sheet("K\xE4se").text(0, 0, "\x80 5, \x93quoted\x94").text(1, 0, "tab\there").number(2, 0, 0.1);
            write(dir, "windows-1252", doc.streams());
        }
        {
            // Dates and times as formula results: the trace keeps them as numbers.
            fx::Document doc;
            doc.sheet("Times")
                .formulaNumber(0, 0, 37653, fx::kClassDate)
                .formulaNumber(1, 0, 1.9752893518518517, fx::kClassTime)
                .formulaNumber(2, 0, 36526.5, fx::kClassDateTime)
                .number(3, 0, 1e100)
                .number(4, 0, -0.25);
            write(dir, "dates", doc.streams());
        }
        {
            // One cell in the last column at a far row: a sparse sheet.
            fx::Document doc;
            doc.sheet("Sparse").text(255, 31999, "corner");
            write(dir, "sparse", doc.streams());
        }
        {
            // Small edit cells that each look up one long text of the style
            // list (every other one moves the lookup away, so that the next
            // finds the text again): 64 texts of 65,000 bytes from 128 cells.
            fx::Document doc;
            doc.styles.style(17, {fx::styleItem("a", "b")});
            doc.styles.textItems({std::string(65000, 'x')});
            fx::SheetBuilder& sheet = doc.sheet("Shared");
            for (uint16_t row = 0; row < 128; ++row) {
                fx::EditObject object;
                object.paragraphs = {fx::para("\xff", row % 2 ? 17 : 4022)};
                object.tail = fx::Bytes(12, 0);
                sheet.edit(0, row, object);
            }
            write(dir, "shared-texts", doc.streams());
        }
        {
            // More sheets than a process may usually hold files open.
            fx::Document doc;
            for (int i = 0; i < 1100; ++i) doc.sheet("S" + std::to_string(i + 1)).number(0, 0, i);
            write(dir, "many-sheets", doc.streams());
        }
        {
            // Six sheets more than the filter's index holds; the first and
            // the last hold a cell.
            fx::CalcDocument calc;
            const uint32_t count = 65540;
            calc.sheets.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                fx::Sheet sheet("");
                if (i == 0 || i + 1 == count) sheet.column(0).add(fx::Entry::num(0, i));
                else sheet.hasTableData = false;
                sheet.trailer = true;
                calc.sheets.push_back(std::move(sheet));
            }
            fx::Document doc;
            fx::StreamMap streams = doc.streams();
            streams[fx::kCalcStream] = calc.build();
            write(dir, "too-many-sheets", streams);
        }
        {
            // One number, and 32 columns filled blue down to the row before
            // the last by a few bytes of style runs: two million empty cells
            // that show their fill.
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Filled");
            sheet.number(0, 0, 1);
            for (uint8_t c = 0; c < 32; ++c) {
                if (c > 0) sheet.empty(c, 0);
                sheet.blockRecord(c, fx::attributeRunsRecord({{65534, 0}, {65535, fx::kDefaultAttributes}}));
            }
            auto colour = [](uint32_t rgb) {
                auto channel = [&](int shift) { return fx::le16(uint16_t(((rgb >> shift) & 0xFF) * 257)); };
                return fx::cat({fx::le16(0x8000), channel(16), channel(8), channel(0)});
            };
            constexpr uint16_t kFillSlot = 10001, kFillWhich = 142;
            fx::ItemPool pool;
            pool.arrays.push_back(
                {kFillSlot, kFillWhich, 0, {fx::PoolItem{0, 1, fx::cat({{0}, colour(0xFF), colour(0xFF), {1, 0, 0, 0}})}}});
            pool.numberFormats({{0, 0}});
            pool.attributeSets({fx::attributeSetItem(0, "", {{kFillWhich, kFillSlot, 0}})});
            doc.styles.before.push_back(pool.record());
            write(dir, "filled-columns", doc.streams());
        }
        {
            // A damaged cell list: three cells of the last column give row 0,
            // each placed a row below the one before, so the sheet's one row
            // holds the first and the other two lie outside the sheet.
            fx::Document doc;
            doc.sheet("Counted").number(0, 0, 1).number(1, 0, 2).number(1, 0, 3).number(1, 0, 4);
            doc.sheet("Sound").number(0, 0, 5);
            write(dir, "cells-outside", doc.streams());
        }
        {
            // Blanks that XML would fold, an escape a workbook would read,
            // and characters no XML holds.
            fx::Document doc;
            using namespace std::string_literals;
            doc.sheet("Texts")
                .text(0, 0, "  two leading,   three inside, one trailing ")
                .text(0, 1, "_x000D_ stays as written")
                .text(0, 2, "nul\0bell\x07" "end"s);
            write(dir, "texts-a-workbook-escapes", doc.streams());
        }
        {
            // 120,000 cells of numbers and texts: a sheet whose rows a
            // workbook shares out to helper threads.
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Large");
            for (uint16_t row = 0; row < 30000; ++row)
                for (uint8_t column = 0; column < 4; ++column) {
                    if (column % 2) sheet.text(column, row, "t" + std::to_string(row * 4 + column));
                    else sheet.number(column, row, row * 4.0 + column + 0.25);
                }
            write(dir, "large-sheet", doc.streams());
        }
        {
            // Two columns whose every row merges with the column beside it,
            // by a few bytes of style runs: 131,068 merged areas, past what
            // a count of 16 bits holds, and a third column over the second's.
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Merged");
            sheet.number(0, 0, 1);
            for (uint8_t c : {0, 2, 3}) {
                if (c > 0) sheet.empty(c, 0);
                sheet.blockRecord(c, fx::attributeRunsRecord({{65533, 0}, {65535, fx::kDefaultAttributes}}));
            }
            doc.styles.before.push_back(mergingPool());
            write(dir, "many-merges", doc.streams());
        }
        {
            // Number format codes a workbook must take care with: a clock
            // (H:MM:SS AM/PM) over a time that carries a whole day, a label
            // past the 255 characters a workbook code holds, and accented
            // labels whose UTF-8 crosses bytes 127 and 255 inside a
            // character, one that fits and one too long. A column per code.
            constexpr int16_t kText = -1, kDigits = -5, kDecimal = -6, kTimeSep = -19;
            using Parts = std::vector<std::pair<std::string, int16_t>>;
            auto entry = [](uint32_t key, const Parts& parts, uint16_t type, std::array<uint16_t, 4> numbers) {
                std::string code;
                for (const auto& p : parts) code += p.second == kText && p.first.size() > 1 ? "\"" + p.first + "\"" : p.first;
                fx::FormatEntry e{key, code, uint16_t(type | fx::format_type::kUser)};
                e.sub[0].symbols = parts;
                e.sub[0].a = type;
                e.sub[0].c = numbers;
                return e;
            };
            fx::FormatTable table;
            table.language1 = 1033;
            table.entries = {
                entry(100, {{"H", 10}, {":", kTimeSep}, {"MM", 5}, {":", kTimeSep}, {"SS", 13}, {" ", kText}, {"AM/PM", 2}},
                      fx::format_type::kTime, {0, 0, 0, 1}),
                entry(101, {{"0", kDigits}, {".", kDecimal}, {"00", kDigits}, {" " + std::string(300, 'x'), kText}},
                      fx::format_type::kNumber, {0, 1, 2, 0}),
                entry(102, {{"0", kDigits}, {std::string(200, '\xe9'), kText}}, fx::format_type::kNumber, {0, 1, 0, 0}),
                entry(103, {{"0", kDigits}, {std::string(300, '\xe9'), kText}}, fx::format_type::kNumber, {0, 1, 0, 0}),
            };
            const std::vector<std::vector<double>> values = {{1.1702083333333333, 0.25}, {1234.5678}, {5}, {7}};
            fx::ItemPool pool;
            std::vector<std::pair<uint16_t, uint32_t>> items;
            std::vector<fx::PoolItem> sets;
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Codes");
            for (uint16_t i = 0; i < table.entries.size(); ++i) {
                items.push_back({i, table.entries[i].key});
                sets.push_back(fx::attributeSetItem(i, "", {{fx::kNumberFormatWhich, fx::kNumberFormatSlot, i}}));
                for (uint16_t r = 0; r < values[i].size(); ++r) sheet.number(uint8_t(i), r, values[i][r]);
                sheet.blockRecord(uint8_t(i), fx::attributeRunsRecord({{31999, i}}));
            }
            pool.numberFormats(items);
            pool.attributeSets(sets);
            doc.styles.before.push_back(pool.record());
            doc.prologue.push_back(table.record());
            write(dir, "workbook-codes", doc.streams());
        }
        {
            // Times a workbook writes with thousandths of a second, hours
            // past a day, and below zero, under a clock format of their own.
            constexpr int16_t kTimeSep = -19;
            fx::FormatTable table;
            table.language1 = 1033;
            fx::FormatEntry e{100, "HH:MM:SS", uint16_t(fx::format_type::kTime | fx::format_type::kUser)};
            e.sub[0].symbols = {{"HH", 10}, {":", kTimeSep}, {"MM", 5}, {":", kTimeSep}, {"SS", 13}};
            e.sub[0].a = fx::format_type::kTime;
            e.sub[0].c = {0, 0, 0, 0};
            table.entries = {e};
            fx::ItemPool pool;
            pool.numberFormats({{0, 100}});
            pool.attributeSets({fx::attributeSetItem(0, "", {{fx::kNumberFormatWhich, fx::kNumberFormatSlot, 0}})});
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Times");
            const double times[] = {1.1702083333333333, 0.5 + 0.25 / 86400, 0.000001, -0.25};
            for (uint16_t r = 0; r < 4; ++r) sheet.number(0, r, times[r]);
            sheet.blockRecord(0, fx::attributeRunsRecord({{31999, 0}}));
            doc.styles.before.push_back(pool.record());
            doc.prologue.push_back(table.record());
            write(dir, "ods-times", doc.streams());
        }
        {
            // 80,000 numbers: a few megabytes of workbook sheet before packing.
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Large");
            for (uint16_t row = 0; row < 20000; ++row)
                for (uint8_t column = 0; column < 4; ++column) sheet.number(column, row, row * 4.0 + column + 0.5);
            write(dir, "large", doc.streams());
        }
        {
            fx::Document doc = oneSheet();
            doc.info.protection = 1;
            write(dir, "protected", doc.streams());
        }
        {
            fx::Document doc;
            doc.sheet("Nothing");
            write(dir, "no-cells", doc.streams());
        }
        const fx::StreamMap sound = oneSheet().streams();
        write(dir, "no-calc-stream", without(sound, {fx::kCalcStream}));
        write(dir, "no-style-stream", without(sound, {fx::kStyleStream}));
        write(dir, "no-info-streams", without(sound, {fx::kInfoStream, fx::kStyleStream}));
        {
            // A style stream of no bytes at all: sound, since the filter needs no style list.
            fx::StreamMap streams = sound;
            streams[fx::kStyleStream] = {};
            write(dir, "empty-style-stream", streams);
        }
        write(dir, "foreign-storage", {{"WordDocument", fx::Bytes(600, 1)}, {"Data", fx::Bytes(10, 2)}});
        write(dir, "excel-workbook", {{"Workbook", fx::Bytes(700, 3)}, {"\x05SummaryInformation", fx::Bytes(40, 0)}});
        write(dir, "unknown-storage", {{"Contents", fx::Bytes(600, 1)}});
        {
            // The sheet data claims far more bytes than the stream has.
            fx::Document doc = oneSheet();
            fx::CalcDocument calc = doc.calc();
            calc.sheets[0].tableLength = 0xFFFFFFF0;
            calc.sheets[0].blocks[0].length = 0xFFFFFFF0;
            calc.bodyLength = 0xFFFFFFF0;
            fx::StreamMap streams = doc.streams();
            streams[fx::kCalcStream] = calc.build();
            write(dir, "huge-length", streams);
        }
        {
            // The cell data ends in the middle of a sheet.
            fx::Document doc;
            doc.sheet("Cut").number(0, 0, 1).number(0, 1, 2).text(1, 0, "text").text(1, 1, "more");
            doc.sheet("Second").number(0, 0, 3);
            fx::StreamMap streams = doc.streams();
            const fx::Bytes calc = doc.calc().build();
            streams[fx::kCalcStream] = fx::truncated(calc, calc.size() / 2);
            write(dir, "truncated-stream", streams);
        }
        {
            // A formula object, a column chart of another sheet's cells, a
            // bar chart with a subtitle, and a shape.
            fx::Document doc = threeSheets();
            fx::DrawingLayer layer;
            layer.pages.resize(3);
            layer.pages[0].objects.push_back({{2258, 2087, 3362, 2506}, "Object 3"});
            layer.pages[1].objects.push_back({{10160, 781, 18159, 7780}, "Object 1"});
            layer.pages[2].objects.push_back({{3386, 781, 11385, 7780}, "Object 2"});
            layer.pages[2].objects.push_back({{100, 100, 900, 500}});
            doc.epilogue.push_back(layer.record());
            doc.epilogue.push_back(fx::chartRangesRecord({{1, 0, 0, 3, 2, "Object 1"}, {0, 3, 15, 6, 17, "Object 2"}}));
            fx::StreamMap streams = doc.streams();
            fx::addObjectStorage(streams, "Object 1", "StarChartDocument", fx::chartObjectStream({}));
            fx::ChartObject bar;
            bar.type = 6;
            bar.title.text = "Sales";
            bar.subtitle = {"2003", true};
            bar.yAxisTitle = {"Amount", true};
            fx::addObjectStorage(streams, "Object 2", "StarChartDocument", fx::chartObjectStream(bar));
            fx::addObjectStorage(streams, "Object 3", "StarMathDocument", fx::formulaObjectStream("x / y TOWARD 2"));
            write(dir, "objects", streams);
            // The same with the second page's length cut short: the drawing
            // layer ends there, and the charts' storages stand on no sheet.
            layer.pages[1].length = 10;
            doc.epilogue[doc.epilogue.size() - 2] = layer.record();
            fx::StreamMap unplaced = doc.streams();
            for (const char* name : {"Object 1", "Object 2", "Object 3"})
                for (const auto& [path, bytes] : streams)
                    if (path.rfind(std::string(name) + "/", 0) == 0) unplaced[path] = bytes;
            write(dir, "objects-unplaced", unplaced);
        }
        {
            // Objects that name what is not there: a storage the file lacks,
            // a range past the sheet, a chart type not known, a chart stream
            // that does not read, a page past the last sheet, a chart list
            // entry of no chart, and more shapes than are kept.
            fx::Document doc = threeSheets();
            fx::DrawingLayer layer;
            layer.pages.resize(5);
            layer.pages[0].objects.push_back({{0, 0, 1000, 1000}, "Object 7"});
            layer.pages[0].objects.push_back({{0, 0, 1000, 1000}, "Object 1"});
            layer.pages[1].objects.push_back({{0, 0, 1000, 1000}, "Object 2"});
            layer.pages[1].objects.push_back({{0, 0, 1000, 1000}, "Object 3"});
            layer.pages[4].objects.push_back({{0, 0, 1000, 1000}, "Object 4"});
            for (int k = 0; k < 10050; ++k) layer.pages[2].objects.push_back({{k, 0, k + 10, 10}});
            doc.epilogue.push_back(layer.record());
            doc.epilogue.push_back(fx::chartRangesRecord({{0, 0, 0, 300, 2, "Object 1"},
                                                          {1, 0, 0, 3, 2, "Object 2"},
                                                          {1, 0, 0, 3, 2, "Object 9"}}));
            fx::StreamMap streams = doc.streams();
            fx::addObjectStorage(streams, "Object 1", "StarChartDocument", fx::chartObjectStream({}));
            fx::ChartObject unknown;
            unknown.type = 41;
            unknown.extraRoles = {0x55};
            fx::addObjectStorage(streams, "Object 2", "StarChartDocument", fx::chartObjectStream(unknown));
            fx::ChartObject lost;
            lost.drawingAt = 0xFFFFFF;
            fx::addObjectStorage(streams, "Object 3", "StarChartDocument", fx::chartObjectStream(lost));
            write(dir, "objects-hostile", streams);
        }
        {
            // Formula objects at cells of every kind: one holding a number,
            // one a text, two at one empty cell, one far below the sheet's
            // cells, one at a cell a merged area covers and one at the
            // empty first cell of another (E1:F1, E2:F2); a text of two lines.
            fx::Document doc;
            fx::SheetBuilder& sheet = doc.sheet("Formulas");
            sheet.number(0, 0, 1.5).text(2, 1, "a text").empty(4, 0);
            sheet.blockRecord(4, fx::attributeRunsRecord({{1, 0}, {65535, fx::kDefaultAttributes}}));
            doc.styles.before.push_back(mergingPool());
            fx::DrawingLayer layer;
            layer.pages.resize(1);
            layer.pages[0].objects.push_back({{100, 100, 1000, 400}, "Object 1"});     // A1
            layer.pages[0].objects.push_back({{4600, 600, 5600, 900}, "Object 2"});    // C2
            layer.pages[0].objects.push_back({{6800, 1100, 7800, 1400}, "Object 3"});  // D3
            layer.pages[0].objects.push_back({{6900, 1200, 7900, 1500}, "Object 4"});  // D3
            layer.pages[0].objects.push_back({{2300, 20400, 3300, 20700}, "Object 5"}); // B40
            layer.pages[0].objects.push_back({{11390, 100, 12390, 400}, "Object 6"});   // F1, covered
            layer.pages[0].objects.push_back({{9132, 600, 10132, 900}, "Object 7"});    // E2, spanning
            doc.epilogue.push_back(layer.record());
            fx::StreamMap streams = doc.streams();
            const char* texts[] = {"x over y", "sqrt{2}", "a + b", "{a} newline {b}\nsecond  line", "%alpha", "covered",
                                   "spanning"};
            for (int k = 0; k < 7; ++k)
                fx::addObjectStorage(streams, "Object " + std::to_string(k + 1), "StarMathDocument",
                                     fx::formulaObjectStream(texts[k]));
            write(dir, "objects-at-cells", streams);
        }
        {
            // Thirty objects naming storages the file lacks: a note for each would bury the rest.
            fx::Document doc;
            doc.sheet("Data").number(0, 0, 1);
            fx::DrawingLayer layer;
            layer.pages.resize(1);
            for (int k = 0; k < 30; ++k)
                layer.pages[0].objects.push_back({{100 * k, 0, 100 * k + 50, 50}, "Object " + std::to_string(k + 1)});
            doc.epilogue.push_back(layer.record());
            write(dir, "objects-many-problems", doc.streams());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sdcconv-test-documents: %s\n", e.what());
        return 1;
    }
}
