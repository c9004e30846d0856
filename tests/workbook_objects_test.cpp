// The objects a workbook carries: a chart part of each chart (its type,
// titles, legend, a series per data row referring to its cells with their
// values cached), the frames that anchor them to the sheet's cells, and the
// comments that hold formula objects' texts.
#include "ods_chart.h"
#include "package_writer.h"
#include "xlsx_chart.h"
#include "xlsx_objects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace sdc::conv;
namespace host = sdc::host;

// The text a writer puts into one part.
std::string Written(const std::function<void(XmlOut&)>& write) {
    std::FILE* file = std::tmpfile();
    std::string out;
    {
        // The inner block ends the writer's life before fclose below, so it never outlives the
        // FILE it was given. The result string is declared outside the block to survive it.
        PackageWriter package(file, "test.zip", nullptr, Unwritable::Escape);
        package.beginPart("t.xml");
        write(package.out());
        out = package.out().held();
    }
    std::fclose(file);
    return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty piece still ends the loop, with the text's length plus one.
size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The plan every chart test starts from. Tests change their own copies, so one variation cannot
// leak into another test.
host::ChartPlan SamplePlan() {
    host::ChartPlan plan;
    plan.type = host::ChartType::Bar;
    plan.title = "Maintitle";
    // Columns and rows count from zero: columns 3 to 6 and rows 15 to 17 are D16:G18 in the
    // written addresses.
    plan.range = {0, 3, 15, 6, 17};
    // Each series covers one row across the same four columns. The label adds one to the index, so
    // row 15 becomes "Row 16" and agrees with the address $D$16:$G$16.
    for (uint32_t row = 15; row <= 17; ++row)
        plan.series.push_back({"Row " + std::to_string(row + 1), {0, 3, row, 6, row}});
    // One category for each of the columns D to G, so that a point's index picks both its value
    // and its label.
    plan.categories = {"Column 4", "Column 5", "Column 6", "Column 7"};
    plan.colours = {0x0099FF, 0xFF3366, 0xFFFF66};
    return plan;
}

// Writes three variants of one plan: a bar chart with cached values, a column chart without
// values, legend or colours, and a chart without a title. Expectations match fragments of the XML,
// so a longer fragment also fixes the order of the elements in it.
TEST(WorkbookObjects, AChartPartOfTheSameTypeTitlesAndSeries) {
    const host::ChartPlan plan = SamplePlan();
    // One inner list per series, in the plan's order, and one entry per category. The nullopt is
    // point 2 of the second series, so its cache must go from idx 1 to idx 3 without renumbering
    // the later point.
    const std::vector<SeriesValues> values = {{1, 4, 12, 2}, {2, 5, std::nullopt, 3}, {3, 6, 4, 4}};
    const std::string bar = Written([&](XmlOut& out) { writeXlsxChart(out, plan, "data1", values); });
    EXPECT_NE(bar.find("<c:barDir val=\"bar\"/>"), std::string::npos);
    EXPECT_NE(bar.find("<a:t>Maintitle</a:t>"), std::string::npos);
    EXPECT_NE(bar.find("<c:autoTitleDeleted val=\"0\"/>"), std::string::npos);
    EXPECT_NE(bar.find("<c:tx><c:v>Row 16</c:v></c:tx>"), std::string::npos);
    EXPECT_NE(bar.find("<c:f>'data1'!$D$16:$G$16</c:f>"), std::string::npos);
    EXPECT_NE(bar.find("<c:f>'data1'!$D$18:$G$18</c:f>"), std::string::npos);
    EXPECT_NE(bar.find("<a:srgbClr val=\"FF3366\"/>"), std::string::npos);
    EXPECT_EQ(Count(bar, "<c:ser>"), 3u);
    // The categories are repeated inside each series, hence three hits for the first label and not
    // one.
    EXPECT_EQ(Count(bar, "<c:pt idx=\"0\"><c:v>Column 4</c:v></c:pt>"), 3u);
    // The cached values: an empty cell has none.
    EXPECT_NE(bar.find("<c:pt idx=\"1\"><c:v>5</c:v></c:pt><c:pt idx=\"3\"><c:v>3</c:v></c:pt>"), std::string::npos);
    // The categories stand up the left of a bar chart.
    EXPECT_NE(bar.find("<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                       "<c:delete val=\"0\"/><c:axPos val=\"l\"/>"),
              std::string::npos);
    // SamplePlan never sets the legend, so this relies on a ChartPlan showing one by default.
    EXPECT_NE(bar.find("<c:legendPos val=\"r\"/>"), std::string::npos);

    host::ChartPlan column = plan;
    column.type = host::ChartType::Column;
    // The newline must split the title into two paragraphs, and the markup characters must come
    // out escaped.
    column.title = "Sales\n2003 <&>";
    column.yAxisTitle = "Amount";
    column.legend = false;
    column.colours.clear();
    // With no values passed, the series must keep their cell references but carry no numCache. The
    // apostrophe in the sheet name is doubled inside the quotes.
    const std::string col = Written([&](XmlOut& out) { writeXlsxChart(out, column, "It's", {}); });
    EXPECT_NE(col.find("<c:barDir val=\"col\"/>"), std::string::npos);
    EXPECT_NE(col.find("<a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>2003 &lt;&amp;&gt;</a:t></a:r></a:p>"),
              std::string::npos);
    EXPECT_NE(col.find("<c:f>'It''s'!$D$16:$G$16</c:f>"), std::string::npos);
    EXPECT_EQ(col.find("<c:legend>"), std::string::npos);
    EXPECT_EQ(col.find("<c:numCache>"), std::string::npos);
    EXPECT_EQ(col.find("srgbClr"), std::string::npos);
    // A column chart has its value axis on the left. The schema wants the gridlines before the
    // axis title, and the unbroken fragment checks that order.
    EXPECT_NE(col.find("<c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                       "<c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:title>"),
              std::string::npos);

    host::ChartPlan untitled = plan;
    untitled.title.clear();
    const std::string bare = Written([&](XmlOut& out) { writeXlsxChart(out, untitled, "S", {}); });
    // An empty title must be marked as deleted, or the application may put an automatic one in its
    // place.
    EXPECT_NE(bare.find("<c:autoTitleDeleted val=\"1\"/>"), std::string::npos);
    EXPECT_EQ(bare.find("<c:title>"), std::string::npos);
}

// The sample's chart at E2: half into column E, half into row 2, in the
// workbook's own measures of the cells.
TEST(WorkbookObjects, FramesAnchoredInTheSheetsCells) {
    host::DocumentObject chart;
    // Left, top, right and bottom, in the same unit as the page size. The expected cells follow
    // from sharing the page evenly among 256 columns and 8192 rows: 578081 / 256 is about 2258.13,
    // and 10160 / 2258.13 is about 4.499, so column 4 and 0.499 of its width.
    chart.rectangle = {10160, 781, 18159, 7780};
    chart.pageWidth = 578081;
    chart.pageHeight = 4275550;
    // Each run is a first index, a last index and a size in twips, so one run covers the whole
    // sheet.
    const std::vector<host::SizeRun> columns = {{0, 255, 1285}}, rows = {{0, 8191, 297}};
    const auto [from, to] = xlsxCorners(host::placeObject(chart, columns, rows), columns, rows);
    EXPECT_EQ(from.column, 4u);
    EXPECT_EQ(from.row, 1u);
    EXPECT_EQ(to.column, 8u);
    EXPECT_EQ(to.row, 14u);
    // Rows convert directly from twips, 20 to a point, but a column is measured in whole pixels of
    // 9525 EMU. Converting 1285 twips directly would give 815975 EMU instead of 676275 and miss
    // the tolerance.
    const uint64_t columnEmu = 71 * 9525, rowEmu = 297 * 12700 / 20; // 10.12 characters, 14.85 points
    EXPECT_NEAR(double(from.columnOffset), 0.4994 * columnEmu, 0.001 * columnEmu);
    EXPECT_NEAR(double(from.rowOffset), 0.4964 * rowEmu, 0.001 * rowEmu);

    const std::string drawing =
        Written([&](XmlOut& out) { writeXlsxDrawing(out, {{{from, to}, "Object \"1\"", "rId1"}}); });
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>4</xdr:col><xdr:colOff>"), std::string::npos);
    EXPECT_NE(drawing.find("name=\"Object &quot;1&quot;\""), std::string::npos);
    EXPECT_NE(drawing.find("<c:chart r:id=\"rId1\"/>"), std::string::npos);
}

TEST(WorkbookObjects, FormulaTextsAsCommentsAtTheirCells) {
    // The column comes before the row, both from zero: {1, 4} is B5. B5 is listed ahead of A1 to
    // show that author numbers follow the order of the list.
    const std::vector<XlsxComment> comments = {{1, 4, "Object 3", "x / y TOWARD 2"}, {0, 0, "Object 4", "a < b"}};
    const std::string part = Written([&](XmlOut& out) { writeXlsxComments(out, comments); });
    EXPECT_NE(part.find("<author>Object 3</author><author>Object 4</author>"), std::string::npos);
    EXPECT_NE(part.find("<comment ref=\"B5\" authorId=\"0\"><text><t xml:space=\"preserve\">x / y TOWARD 2</t>"),
              std::string::npos);
    EXPECT_NE(part.find("<comment ref=\"A1\" authorId=\"1\"><text><t xml:space=\"preserve\">a &lt; b</t>"),
              std::string::npos);
    const std::string shapes = Written([&](XmlOut& out) { writeXlsxCommentShapes(out, comments, 3); });
    EXPECT_EQ(Count(shapes, "<x:ClientData ObjectType=\"Note\">"), 2u);
    // The shape repeats the zero-based indices, unlike the comment's ref, where the same cell is
    // B5.
    EXPECT_NE(shapes.find("<x:Row>4</x:Row><x:Column>1</x:Column>"), std::string::npos);
    EXPECT_NE(shapes.find("<o:idmap v:ext=\"edit\" data=\"3\"/>"), std::string::npos);
    // Shape ids are allotted in blocks of 1024 per drawing: 3 * 1024 + 1 = 3073 is the first in
    // block 3, which must agree with the idmap above.
    EXPECT_NE(shapes.find("id=\"_x0000_s3073\""), std::string::npos);
}

// The same chart as an OpenDocument chart object, and its frame.
TEST(WorkbookObjects, AnOpenDocumentChartObjectAndItsFrame) {
    host::ChartPlan plan = SamplePlan();
    plan.title = "Maintitle\nsub";
    plan.xAxisTitle = "Things";
    const std::string content = Written([&](XmlOut& out) { writeOdsChartContent(out, plan, "It's", 79.99, 69.99); });
    EXPECT_NE(content.find("<chart:chart svg:width=\"79.990mm\" svg:height=\"69.990mm\" chart:class=\"chart:bar\">"),
              std::string::npos);
    // In OpenDocument both kinds share the bar class, and vertical="true" is what lays the bars
    // horizontally. The column chart below therefore expects "false".
    EXPECT_NE(content.find("<style:chart-properties chart:vertical=\"true\"/>"), std::string::npos);
    // Here a newline becomes a line break within one paragraph, where the workbook chart starts a
    // second paragraph.
    EXPECT_NE(content.find("<chart:title><text:p>Maintitle<text:line-break/>sub</text:p></chart:title>"),
              std::string::npos);
    EXPECT_NE(content.find("table:cell-range-address=\"'It''s'.D16:'It''s'.G18\""), std::string::npos);
    // The second series: row index 16 is row 17 in the address, while its style name counts from
    // zero.
    EXPECT_NE(content.find("<chart:series chart:values-cell-range-address=\"'It''s'.D17:'It''s'.G17\" "
                           "chart:style-name=\"series1\""),
              std::string::npos);
    EXPECT_NE(content.find("draw:fill-color=\"#ff3366\""), std::string::npos);
    EXPECT_NE(content.find("<chart:axis chart:dimension=\"x\" chart:name=\"primary-x\"><chart:title><text:p>Things"),
              std::string::npos);
    EXPECT_NE(content.find("<chart:legend chart:legend-position=\"end\"/>"), std::string::npos);
    plan.type = host::ChartType::Column;
    plan.legend = false;
    const std::string column = Written([&](XmlOut& out) { writeOdsChartContent(out, plan, "S", 10, 10); });
    EXPECT_NE(column.find("chart:vertical=\"false\""), std::string::npos);
    // The tag is left open in the search so that a legend with any attributes would be caught.
    EXPECT_EQ(column.find("<chart:legend"), std::string::npos);

    // Half into B2 and into F15 of a sheet of 1285-twip columns and 297-twip rows.
    host::ObjectPlacement placement;
    placement.from = {1, 1, 0.5, 0.5};
    placement.to = {5, 14, 0.5, 0.5};
    const OdsFramePlace place = odsFramePlace(placement, {{0, 255, 1285}}, {{0, 8191, 297}});
    // One whole column and half of the next: 1.5 * 1285 = 1927.5 twips, at 1440 to the inch 33.999
    // mm, the figure the frame must print below.
    EXPECT_NEAR(place.x, 1.5 * 1285 * 25.4 / 1440, 1e-9);
    EXPECT_NEAR(place.y, 1.5 * 297 * 25.4 / 1440, 1e-9);
    // From 1.5 columns to 5.5 columns leaves a width of four.
    EXPECT_NEAR(place.width, 4 * 1285 * 25.4 / 1440, 1e-9);
    const std::string frame = Written([&](XmlOut& out) { writeOdsChartFrame(out, place, "Object 2", "Object 2", "r"); });
    EXPECT_NE(frame.find("xlink:href=\"./Object 2\""), std::string::npos);
    EXPECT_NE(frame.find("svg:x=\"33.999mm\""), std::string::npos);
}

} // namespace
