/*
 * Builds the drawable plan of a chart from its document object: settings are copied or replaced by
 * a default with a note, then the range is cut into one series per row and one category per
 * column. Colours are settled last, because they depend on how many series were kept. a1Reference
 * is separate and turns any such range into quoted sheet syntax.
 */
#include "host/objects/chart_plan.h"

#include "host/objects/object_placement.h"

namespace sdc::host {

namespace {

// Splits the cell name at its first digit, where the column letters end, so "AB12" becomes
// "$AB$12".
std::string absoluteCell(uint32_t column, uint32_t row) {
    const std::string name = cellName(column, row);
    const size_t digits = name.find_first_of("0123456789");
    return "$" + name.substr(0, digits) + "$" + name.substr(digits);
}

} // namespace

std::string a1Reference(std::string_view sheetName, const CellRange& range) {
    std::string out = "'";
    // Doubling keeps a quote in the name from ending it early: Bob's becomes 'Bob''s'.
    for (char c : sheetName) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += "'!" + absoluteCell(range.firstColumn, range.firstRow);
    // A range of one cell is written as that cell alone, without the colon part.
    if (range.lastColumn != range.firstColumn || range.lastRow != range.firstRow)
        out += ":" + absoluteCell(range.lastColumn, range.lastRow);
    return out;
}

std::optional<ChartPlan> planChart(const DocumentObject& chart) {
    if (chart.kind != ObjectKind::Chart || !chart.range) return std::nullopt;
    ChartPlan plan;
    plan.range = *chart.range;
    if (chart.chart) {
        const ChartSettings& s = *chart.chart;
        // Without a known type the plan keeps its default, the column chart, and the note records
        // the code that was found.
        if (s.type) {
            plan.type = *s.type;
        } else {
            plan.notes.push_back("its chart type " + std::to_string(s.typeCode) +
                                 " is not known; it was written as a column chart");
        }
        // A workbook's chart has one title: a subtitle is its second line.
        if (s.title.shown) plan.title = s.title.text;
        // The line break is added only after a title: "Sales" with subtitle "North" gives two
        // lines, while a subtitle alone becomes the title itself.
        if (s.subtitle.shown) plan.title += (plan.title.empty() ? "" : "\n") + s.subtitle.text;
        if (s.xAxisTitle.shown) plan.xAxisTitle = s.xAxisTitle.text;
        if (s.yAxisTitle.shown) plan.yAxisTitle = s.yAxisTitle.text;
        if (s.zAxisTitle.shown) plan.notes.push_back("its z axis title \"" + s.zAxisTitle.text + "\" was left out");
        if (!s.titlesRead) plan.notes.push_back("its titles do not read and were left out");
        if (s.partsNotUnderstood)
            plan.notes.push_back(std::to_string(s.partsNotUnderstood) + " of its parts " +
                                 (s.partsNotUnderstood == 1 ? "is not understood and was" : "are not understood and were") +
                                 " left out");
        plan.legend = s.legend;
        plan.colours = s.colours;
    } else {
        plan.notes.push_back("it was written as a column chart without titles");
    }
    // The rows are the data rows: each a series of the range's columns.
    const CellRange& r = plan.range;
    // The counter is 64 bits wide so that the loop still ends when lastRow is the largest 32-bit
    // value, where a 32-bit counter would wrap to 0.
    for (uint64_t row = r.firstRow; row <= r.lastRow; ++row) {
        // Tested before adding, so a range of exactly 255 rows gets no note. With 300 rows, 255
        // series are kept and the note names the full 300.
        if (plan.series.size() == kMostChartSeries) {
            plan.notes.push_back("only the first " + std::to_string(kMostChartSeries) + " of its " +
                                 std::to_string(uint64_t(r.lastRow) - r.firstRow + 1) + " data rows were kept");
            break;
        }
        plan.series.push_back({"Row " + std::to_string(row + 1), {r.sheet, r.firstColumn, uint32_t(row), r.lastColumn,
                                                                  uint32_t(row)}});
    }
    for (uint64_t column = r.firstColumn; column <= r.lastColumn; ++column)
        plan.categories.push_back("Column " + std::to_string(column + 1));
    // Colours are used for all series or for none: too few are dropped entirely, so the output's
    // own apply throughout, and surplus ones are cut off.
    if (plan.colours.size() < plan.series.size()) plan.colours.clear();
    else plan.colours.resize(plan.series.size());
    return plan;
}

} // namespace sdc::host
