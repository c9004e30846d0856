// The embedded objects' own streams and storages, as the host reads them:
// the chart's settings and stored drawing, the formula's text, the kind of
// each storage; where each object stands among its sheet's cells; and the
// chart a workbook gets of it.
#include <gtest/gtest.h>

#include "host/compound/compound_file.h"
#include "host/objects/chart_plan.h"
#include "host/objects/chart_settings.h"
#include "host/objects/formula_object.h"
#include "host/objects/object_placement.h"
#include "host/objects/object_storages.h"
#include "host/values/character_set.h"
#include "interface/filter_abi.h"
#include "sample_files.h"
#include "sdc/fixtures/objects.h"
#include "sdc/fixtures/ole2.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace sdc::test {
namespace {

// Opened by the first two tests, which both begin with SKIP_WITHOUT_SAMPLES. The tests after them
// build their own input, so they need no sample.
constexpr const char* kSample = "chartform-calc31.sdc";

// Gives a stream's bytes, or an empty vector when the storage or stream is not found. A missing
// stream therefore shows up as a failed parse in the calling test.
std::vector<uint8_t> StreamIn(const host::CompoundFile& file, const char* storage, const char* stream) {
    const auto info = file.findStreamIn(storage, stream);
    if (!info) return {};
    std::vector<uint8_t> bytes(size_t(info->size));
    // Trimmed to the count read() returns, so that a short read does not leave zeros at the end
    // for the parsers to take as data.
    bytes.resize(file.read(*info, 0, bytes.data(), bytes.size()));
    return bytes;
}

TEST(EmbeddedObjects, TheSamplesChartsFromTheirOwnStreams) {
    SKIP_WITHOUT_SAMPLES(kSample);
    host::CompoundFile file(sample_files::Path(kSample));
    EXPECT_EQ(file.rootStorageNames(), (std::vector<std::string>{"Object 1", "Object 2", "Object 3"}));
    struct Expected {
        const char* storage;
        host::ChartType type;
        uint16_t code;
    };
    // Object 3 is left out here because it holds a formula, which the next test reads.
    for (const Expected& e : {Expected{"Object 1", host::ChartType::Column, 3}, Expected{"Object 2", host::ChartType::Bar, 6}}) {
        SCOPED_TRACE(e.storage);
        const auto chart = host::readChartSettings(StreamIn(file, e.storage, "StarChartDocument"));
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->typeCode, e.code);
        EXPECT_EQ(chart->type, e.type);
        EXPECT_TRUE(chart->drawingRead);
        EXPECT_EQ(chart->title.text, "Maintitle");
        EXPECT_TRUE(chart->title.shown);
        // A title that is not shown still keeps its text, so text and shown are checked apart.
        EXPECT_EQ(chart->subtitle.text, "Subtitle");
        EXPECT_FALSE(chart->subtitle.shown);
        EXPECT_EQ(chart->xAxisTitle.text, "X-Axis");
        EXPECT_FALSE(chart->xAxisTitle.shown);
        EXPECT_FALSE(chart->yAxisTitle.shown);
        EXPECT_TRUE(chart->legend);
        EXPECT_EQ(chart->partsNotUnderstood, 0u);
        // ASSERT rather than EXPECT, since the lines below index the list. Checking its first and
        // last entries would catch a table read from a shifted position.
        ASSERT_EQ(chart->colours.size(), 12u);
        EXPECT_EQ(chart->colours[0], 0x0099FFu);
        EXPECT_EQ(chart->colours[11], 0xFFFFFFu);
    }
}

TEST(EmbeddedObjects, TheSamplesFormulaText) {
    SKIP_WITHOUT_SAMPLES(kSample);
    host::CompoundFile file(sample_files::Path(kSample));
    EXPECT_EQ(host::formulaObjectText(StreamIn(file, "Object 3", "StarMathDocument")), "x / y TOWARD 2");
}

namespace fx = sdc::fixtures;

TEST(EmbeddedObjects, ChartSettingsOfBuiltStreams) {
    struct Case {
        const char* what;
        fx::ChartObject chart;
        // Empty when the type code maps to no known chart type. The raw number must still come
        // through in typeCode, as the case with 41 checks.
        std::optional<host::ChartType> type;
        bool title, subtitle, legend;
        uint32_t notUnderstood;
    };
    // The fixture's defaults are a column chart with title and legend shown and the subtitle
    // hidden. The changes below differ from that in one respect per case, apart from sub and
    // extra.
    fx::ChartObject plain, bar, sub, bare, extra;
    bar.type = 6;
    sub.subtitle.shown = true;
    sub.title.shown = false;
    bare.legend = false;
    extra.type = 41;
    // Two extra roles go into the drawing but one is expected in partsNotUnderstood, so the other
    // must be recognised and not counted.
    extra.extraRoles = {0x55, 0x0a};
    const std::vector<Case> cases = {
        {"a column chart with title and legend", plain, host::ChartType::Column, true, false, true, 0},
        {"a bar chart", bar, host::ChartType::Bar, true, false, true, 0},
        {"a subtitle without the title", sub, host::ChartType::Column, false, true, true, 0},
        {"no legend in the drawing", bare, host::ChartType::Column, true, false, false, 0},
        {"a type not known and a part of a role not known", extra, std::nullopt, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = host::readChartSettings(fx::chartObjectStream(c.chart));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->typeCode, c.chart.type);
        EXPECT_EQ(s->type, c.type);
        EXPECT_EQ(s->title.shown, c.title);
        EXPECT_EQ(s->subtitle.shown, c.subtitle);
        EXPECT_EQ(s->legend, c.legend);
        EXPECT_EQ(s->partsNotUnderstood, c.notUnderstood);
        EXPECT_TRUE(s->drawingRead);
    }
}

TEST(EmbeddedObjects, ChartStreamsThatDoNotRead) {
    fx::ChartObject away;
    // A drawing position of 16777215 makes the whole read fail. Compare the damaged page at the
    // end of this test, where the drawing is found but does not read, and the settings survive.
    away.drawingAt = 0xFFFFFF;
    EXPECT_FALSE(host::readChartSettings(fx::chartObjectStream(away)));
    fx::ChartObject bar;
    bar.type = 6;
    const fx::Bytes whole = fx::chartObjectStream(bar);
    // Cut before the settings' type, inside the drawing: nothing.
    for (size_t keep : {size_t(0), size_t(3), size_t(0x180)})
        EXPECT_FALSE(host::readChartSettings(fx::Bytes(whole.begin(), whole.begin() + keep))) << keep;
    // Cut inside the colours or the titles: a bar chart still, its titles
    // left out with a note, never a chart of another kind.
    for (size_t keep : {whole.size() - 200, whole.size() - 110}) {
        SCOPED_TRACE(keep);
        host::DocumentObject chart;
        chart.kind = host::ObjectKind::Chart;
        // The order is sheet, first column, first row, last column, last row, counted from 0. Rows
        // 0 to 2 give the three series expected below. Without a range planChart would return no
        // plan.
        chart.range = host::CellRange{0, 0, 0, 3, 2};
        chart.chart = host::readChartSettings(fx::Bytes(whole.begin(), whole.begin() + keep));
        ASSERT_TRUE(chart.chart);
        // titlesRead is what tells a cut stream from a chart that has no titles. The plan turns it
        // into an empty title and a note.
        EXPECT_FALSE(chart.chart->titlesRead);
        const auto plan = host::planChart(chart);
        EXPECT_EQ(plan->type, host::ChartType::Bar);
        EXPECT_EQ(plan->title, "");
        EXPECT_EQ(plan->series.size(), 3u);
        EXPECT_EQ(plan->notes, (std::vector<std::string>{"its titles do not read and were left out"}));
    }
    // A drawing whose page does not read: the settings still do, with a legend.
    fx::Bytes broken = whole;
    broken[0x171 + 10] = 0xFF; // the model's block length
    const auto settings = host::readChartSettings(broken);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->drawingRead);
    // The legend falls back to true when the drawing cannot be read. It is false when a drawing
    // reads and holds no legend, as in the "no legend in the drawing" case.
    EXPECT_TRUE(settings->legend);
}

TEST(EmbeddedObjects, FormulaTextOnlyWhereItFits) {
    EXPECT_EQ(host::formulaObjectText(fx::formulaObjectStream("a over b")), "a over b");
    // An empty formula is a valid result: the optional must hold "", which is not the same as the
    // refusals below.
    EXPECT_EQ(host::formulaObjectText(fx::formulaObjectStream("")), "");
    EXPECT_FALSE(host::formulaObjectText(fx::formulaObjectStream("abc", 0xFFFF)));
    fx::Bytes other = fx::formulaObjectStream("abc");
    // One changed byte ahead of the text is enough for the stream to be refused, although the text
    // itself is intact.
    other[8] = 'F';
    EXPECT_FALSE(host::formulaObjectText(other));
    EXPECT_FALSE(host::formulaObjectText(fx::Bytes(5, 0)));
}

// The sample's three rectangles on its sheets' sizes, and sizes that move them.
TEST(EmbeddedObjects, PlacedAmongTheCellsByTheSheetsSizes) {
    // A run is first index, last index and size, so all 256 columns are 1285 wide and all 8192
    // rows 297 high. These sizes are not in the rectangles' units.
    const std::vector<host::SizeRun> columns = {{0, 255, 1285}}, rows = {{0, 8191, 297}};
    struct Case {
        host::ObjectRectangle rectangle;
        std::vector<host::SizeRun> columns, rows;
        const char* from;
        const char* to;
    };
    // Worked through: 578081 over 256 columns is about 2258.13 a column, and 4275550 over 8192
    // rows about 521.92 a row. For the second case 10160 / 2258.13 = 4.5, column E, and 781 /
    // 521.92 = 1.5, row 2; 18159 and 7780 give 8.04 and 14.9, so I15. In the first case 2258 and
    // 2087 fall less than one unit short of B5's corner, and must still count as B5.
    const std::vector<Case> cases = {
        // B5's corner, cut down to whole units, is B5's.
        {{2258, 2087, 3362, 2506}, columns, rows, "B5", "B5"},
        {{10160, 781, 18159, 7780}, columns, rows, "E2", "I15"},
        {{3386, 781, 11385, 7780}, columns, rows, "B2", "F15"},
        // Column A twice as wide: the same place is in A.
        {{2258, 2087, 3362, 2506}, {{0, 0, 2570}, {1, 255, 1285}}, rows, "A5", "A5"},
        // No sizes given: the files' defaults.
        {{2258, 2087, 3362, 2506}, {}, {}, "B5", "B5"},
        // Past the sheet's last column: its last cell.
        {{0, 0, 700000, 10}, columns, rows, "A1", "IV1"},
        // Corners given the wrong way round.
        {{3362, 2506, 2258, 2087}, columns, rows, "B5", "B5"},
    };
    for (const Case& c : cases) {
        host::DocumentObject o;
        o.rectangle = c.rectangle;
        // The page is the extent of the whole sheet in the rectangle's units, here 256 columns by
        // 8192 rows.
        o.pageWidth = 578081;
        o.pageHeight = 4275550;
        const host::ObjectPlacement p = host::placeObject(o, c.columns, c.rows);
        EXPECT_EQ(host::cellName(p.from.column, p.from.row), c.from) << c.from;
        EXPECT_EQ(host::cellName(p.to.column, p.to.row), c.to) << c.to;
    }
    host::DocumentObject o;
    o.rectangle = {10160, 781, 18159, 7780};
    const host::ObjectPlacement p = host::placeObject(o, columns, rows);
    // Column E starts near 4 x 2258.13 = 9032.5, so 10160 lies 1127.5 into it, about 0.499 of its
    // width. This object is given no page size, and the result must agree with the sizes used
    // above.
    EXPECT_NEAR(p.from.columnFraction, 0.4994, 0.001);
    // The rectangle is in hundredths of a millimetre: 18159 - 10160 = 7999, which is 79.99 mm.
    EXPECT_NEAR(p.widthMm, 79.99, 1e-9);
}

// The filter's calls and the storages become the document's objects.
TEST(EmbeddedObjects, AssembledFromTheCallsAndTheStorages) {
    host::ObjectCollector collector;
    // The values are the sheet, two further fields, the rectangle's left, top, right and bottom,
    // then the page's width and height. The name is what ties an object to its storage and to its
    // chart range; it may be null.
    auto object = [&](uint32_t sheet, const char* name) {
        const uint32_t values[kObjectFieldCount] = {sheet, 0, 23, 10, 20, 30, 40, 578081, 4275550};
        collector.drawingObject(values, kObjectFieldCount, name);
    };
    // Lists cells for the chart of that name. The last row is fixed at 2, and the last column is
    // what the cases vary.
    auto range = [&](uint32_t lastColumn, const char* name) {
        const uint32_t values[6] = {0, 0, 0, lastColumn, 2, 0};
        collector.chartRange(values, 6, name);
    };
    // The order of these calls fixes the indices checked below: 0 Chart, 1 Math, 2 the unnamed
    // shape, 3 Missing, 4 Wide, 5 Empty, 6 Drawn, and 7 the shape added in the block after them.
    object(0, "Chart");
    object(1, "Math");
    object(1, nullptr);
    object(SDC_OBJECT_NO_SHEET, "Missing");
    object(2, "Wide");
    object(2, "Empty");
    object(2, "Drawn");
    {
        // The right edge, 579000, lies past the page width of 578081, while the left edge at
        // 578000 is still inside.
        const uint32_t far[kObjectFieldCount] = {1, 0, 2, 578000, 20, 579000, 40, 578081, 4275550};
        collector.drawingObject(far, kObjectFieldCount, nullptr);
    }
    range(3, "Chart");
    // Math is a formula, so this range belongs to no chart. It is the one counted in the note at
    // the end.
    range(3, "Math");
    // Column 300 is past the last column, 255, so Wide stays a chart but loses its range.
    range(300, "Wide");
    range(3, "Empty");
    range(3, "Drawn");
    int reads = 0;
    host::StoredObjectLookup lookup = [&](std::string_view name) -> std::optional<host::StoredObject> {
        ++reads;
        host::StoredObject s;
        if (name == "Chart" || name == "Wide") {
            s.kind = host::ObjectKind::Chart;
            s.chart = host::readChartSettings(fx::chartObjectStream({}));
        } else if (name == "Math") {
            s.kind = host::ObjectKind::Formula;
            s.formula = "a \x8a b"; // Mac Roman a-umlaut
        } else if (name == "Empty" || name == "Drawn") {
            const std::vector<std::string> streams =
                name == "Empty" ? std::vector<std::string>{} : std::vector<std::string>{"StarDrawDocument"};
            // The kind comes from the stream names alone here, as the reader passed in returns
            // nothing. No names at all and a name of another kind both give Other, but with
            // different problems.
            s = host::storedObjectOf(streams, [](const std::string&) { return std::nullopt; });
        } else {
            return std::nullopt;
        }
        return s;
    };
    // The recorded code decides how names and formula text become UTF-8: under code 2 the byte
    // 0x8a becomes 0xc3 0xa4.
    host::TextDecoder decoder(*host::CharacterSet::forRecordedCode(2).set);
    const host::DocumentObjects all = collector.assemble(decoder, lookup);
    ASSERT_EQ(all.objects.size(), 8u);
    // One lookup for each of the six named objects. The two unnamed shapes cause none, and neither
    // do the chart ranges.
    EXPECT_EQ(reads, 6);
    EXPECT_EQ(all.objects[0].kind, host::ObjectKind::Chart);
    ASSERT_TRUE(all.objects[0].range);
    EXPECT_EQ(all.objects[0].range->lastColumn, 3u);
    EXPECT_EQ(all.objects[1].formula, "a \xc3\xa4 b");
    EXPECT_EQ(all.objects[2].kind, host::ObjectKind::Drawing);
    EXPECT_FALSE(all.objects[3].onSheet());
    EXPECT_EQ(all.objects[3].problem, "the file holds no storage of that name");
    EXPECT_FALSE(all.objects[4].range);
    EXPECT_EQ(all.objects[4].problem, "its range lies past the sheet's last column or row");
    // A storage that holds nothing, which the chart list takes for a chart.
    EXPECT_EQ(all.objects[5].kind, host::ObjectKind::Other);
    EXPECT_EQ(all.objects[5].problem, "its storage is empty, or its entries in the file's directory do not read");
    // A storage of another kind (or whose directory entries read in part), which the chart list names.
    EXPECT_EQ(all.objects[6].kind, host::ObjectKind::Other);
    EXPECT_EQ(all.objects[6].problem, "the chart list gives it cells, but its storage holds no chart that reads");
    // A shape reaching past its sheet's right edge.
    EXPECT_EQ(all.objects[7].problem, "it reaches past its sheet's edges and was placed within them");
    // Ranges naming Wide, Empty and Drawn are not counted here, because those objects carry the
    // trouble in their own problem text.
    EXPECT_EQ(all.notes, (std::vector<std::string>{"1 chart range names no chart of the document and was left out"}));
    // Seven of the eight objects are counted, since Missing is on no sheet: Chart and Wide, Math,
    // the two unnamed shapes, then Empty and Drawn.
    EXPECT_EQ(host::countObjects(all, [](const host::DocumentObject& o) { return o.onSheet(); }).text,
              "2 charts, 1 formula object, 2 drawings and 2 other objects");
}

// A chart or formula of the file that no object names (a drawing layer cut
// short) is named in a note; other storages are not.
TEST(EmbeddedObjects, StoragesNoObjectPlacesAreNamed) {
    host::ObjectCollector collector;
    const uint32_t values[kObjectFieldCount] = {0, 0, 23, 10, 20, 30, 40, 578081, 4275550};
    collector.drawingObject(values, kObjectFieldCount, "Placed");
    // StarBASIC gets a stored object whose kind is left at its default, so the note must pick out
    // charts and formulas by kind and not name whatever the lookup finds.
    host::StoredObjectLookup lookup = [&](std::string_view name) -> std::optional<host::StoredObject> {
        host::StoredObject s;
        if (name == "Placed" || name == "Lost chart") s.kind = host::ObjectKind::Chart;
        else if (name == "Lost math") s.kind = host::ObjectKind::Formula;
        else if (name != "StarBASIC") return std::nullopt;
        return s;
    };
    host::TextDecoder decoder(host::CharacterSet::windows1252());
    // Lost math comes before Lost chart here, while the note names the chart first: its order does
    // not follow the directory's.
    const std::vector<std::string> storages = {"Lost math", "Placed", "StarBASIC", "Lost chart"};
    host::DocumentObjects all = collector.assemble(decoder, lookup, 1, storages);
    EXPECT_EQ(all.notes, (std::vector<std::string>{"1 chart and 1 formula object of the file (\"Lost chart\", \"Lost "
                                                   "math\") stand on no sheet (the drawing layer does not place them) "
                                                   "and were left out"}));
    // None placed at all: the note alone, which the document's objects hold.
    host::ObjectCollector none;
    all = none.assemble(decoder, lookup, 1, {"Lost math"});
    EXPECT_TRUE(all.objects.empty());
    // empty() must take notes into account. Otherwise a document whose objects were all lost would
    // look like one that never had any, and the note could go unseen.
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.notes, (std::vector<std::string>{"1 formula object of the file (\"Lost math\") stands on no sheet "
                                                   "(the drawing layer does not place it) and was left out"}));
}

TEST(EmbeddedObjects, AtMostSoManyKeptTheRestCounted) {
    host::ObjectCollector collector;
    const uint32_t values[kObjectFieldCount] = {0, 0, 2, 0, 0, 1, 1, 0, 0};
    for (size_t k = 0; k < host::kMostObjects + 7; ++k) collector.drawingObject(values, kObjectFieldCount, nullptr);
    host::TextDecoder decoder(host::CharacterSet::windows1252());
    // The lookup is left empty, which works because these objects have no name and so nothing is
    // looked up.
    const host::DocumentObjects all = collector.assemble(decoder, {});
    EXPECT_EQ(all.objects.size(), host::kMostObjects);
    EXPECT_EQ(all.leftOut, 7u);
    ASSERT_EQ(all.notes.size(), 1u);
    // The 10000 is written out, so a change to kMostObjects has to be made in this text too.
    EXPECT_EQ(all.notes[0], "the document has 7 objects more than the 10000 kept; they were left out");
}

// One series per row of the range, named as the chart names them, on the
// range's sheet; what a workbook's chart has no room for said in notes.
TEST(EmbeddedObjects, AChartsPlan) {
    host::DocumentObject chart;
    chart.kind = host::ObjectKind::Chart;
    // Columns 3 to 6 and rows 15 to 17 from 0, which is D16:G18: three series of four values.
    chart.range = host::CellRange{0, 3, 15, 6, 17};
    fx::ChartObject settings;
    settings.subtitle.shown = true;
    settings.zAxisTitle.shown = true;
    chart.chart = host::readChartSettings(fx::chartObjectStream(settings));
    const auto plan = host::planChart(chart);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->type, host::ChartType::Column);
    // With both titles shown the plan joins them by a line break, as it has a single title.
    EXPECT_EQ(plan->title, "Maintitle\nSubtitle");
    ASSERT_EQ(plan->series.size(), 3u);
    EXPECT_EQ(plan->series[0].name, "Row 16");
    // The third series is row index 17, hence $18, across columns D to G.
    EXPECT_EQ(host::a1Reference("data1", plan->series[2].values), "'data1'!$D$18:$G$18");
    EXPECT_EQ(plan->categories, (std::vector<std::string>{"Column 4", "Column 5", "Column 6", "Column 7"}));
    // One colour per series, taken from the front of the chart's own list.
    EXPECT_EQ(plan->colours, (std::vector<uint32_t>{0x0099FF, 0xFF3366, 0xFFFF66}));
    EXPECT_EQ(plan->notes, (std::vector<std::string>{"its z axis title \"Z-Axis\" was left out"}));
    // A quote in the sheet's name is doubled, and a range of one cell is written as that cell
    // without a colon.
    EXPECT_EQ(host::a1Reference("It's", {0, 0, 0, 0, 0}), "'It''s'!$A$1");

    // Rows 0 to 999 would be 1000 series, more than kMostChartSeries allows.
    chart.range = host::CellRange{0, 0, 0, 1, 999};
    const auto tall = host::planChart(chart);
    EXPECT_EQ(tall->series.size(), host::kMostChartSeries);
    // Taken from the back because the chart still has its z axis title, which gives a note of its
    // own.
    EXPECT_EQ(tall->notes.back(), "only the first 255 of its 1000 data rows were kept");
    // With this many series the plan gives no colours at all, not a list that covers just the
    // first few.
    EXPECT_TRUE(tall->colours.empty());

    chart.range.reset();
    // A chart without cells has no plan; assemble() leaves a chart in that state when its range is
    // past the sheet.
    EXPECT_FALSE(host::planChart(chart));
}

// The storages of a file the fixture writes, found by the host's own reader.
TEST(EmbeddedObjects, StoragesOfAFileByTheirMainStream) {
    // This stream sits at the root beside the storages. It has to appear in rootStreamNames()
    // while the streams inside the storages do not.
    fx::StreamMap streams = {{"StarCalcDocument", fx::Bytes(10, 0)}};
    fx::addObjectStorage(streams, "Object 1", "StarChartDocument", fx::chartObjectStream({}));
    fx::addObjectStorage(streams, "Object 2", "StarMathDocument", fx::formulaObjectStream("x"));
    // Three zero bytes are enough, since a StarDrawDocument storage is reported as Other without
    // its content being parsed into a chart or formula.
    fx::addObjectStorage(streams, "Object 3", "StarDrawDocument", fx::Bytes(3, 0));
    const std::string path = ::testing::TempDir() + "/objects-storages.sdc";
    fx::writeCompoundFile(path, streams);
    host::CompoundFile file(path);
    EXPECT_EQ(file.rootStreamNames(), (std::vector<std::string>{"StarCalcDocument"}));
    // The lookup works on the opened file, which is declared before it and so outlives it.
    const host::StoredObjectLookup lookup = host::storageLookup(file);
    EXPECT_EQ(lookup("Object 1")->kind, host::ObjectKind::Chart);
    EXPECT_TRUE(lookup("Object 1")->chart);
    EXPECT_EQ(lookup("Object 2")->formula, "x");
    EXPECT_EQ(lookup("Object 3")->kind, host::ObjectKind::Other);
    EXPECT_FALSE(lookup("Object 4"));
    EXPECT_FALSE(lookup("StarCalcDocument")); // a stream is no storage
    std::remove(path.c_str());
}

} // namespace
} // namespace sdc::test
