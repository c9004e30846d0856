/*
 * Writes a chart plan as the XML of an OpenDocument chart object, and the drawing frame that
 * embeds that object in a sheet. The content goes out in one forward pass: styles first, then the
 * chart with its titles, legend, axes and series, which refer back to those styles by name. The
 * frame's place is worked out separately, by turning cell corners and fractions into millimetres
 * through the column and row sizes. Both outputs share the same formatting of lengths.
 */
#include "ods_chart.h"

#include <cstdio>

namespace sdc::conv {

namespace {

constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\"";
constexpr double kMmPerTwip = 25.4 / 1440;

// A quote inside the name is doubled, so that it doesn't end the quoted name: Bob's becomes
// 'Bob''s'.
std::string quotedSheet(const std::string& name) {
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Three decimals and the unit, so 63.5 is written as 63.500mm.
std::string length(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3fmm", mm);
    return text;
}

// One paragraph, its lines apart by line breaks (another reader keeps one
// paragraph of a title).
void paragraph(XmlOut& out, const std::string& text) {
    // Text without a line break goes out in one piece; "a\nb" gives a, a break element and b. An
    // empty text would still give an empty paragraph, which is why titled() returns early for one.
    out.put("<text:p>");
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out.text(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        out.put("<text:line-break/>");
        start = end + 1;
    }
    out.put("</text:p>");
}

void titled(XmlOut& out, const std::string& text) {
    if (text.empty()) return;
    out.put("<chart:title>");
    paragraph(out, text);
    out.put("</chart:title>");
}

// Both ends of a run are inclusive, and the first run that holds the index wins; an index in no
// run gets the fallback.
uint32_t sizeAt(const std::vector<host::SizeRun>& runs, uint32_t index, uint32_t fallback) {
    for (const host::SizeRun& r : runs)
        if (index >= r.first && index <= r.last) return r.twips;
    return fallback;
}

// Millimetres from the sheet's edge to a corner, in the sheet's own sizes.
double edgeTo(uint32_t cell, double fraction, const std::vector<host::SizeRun>& runs, uint32_t fallback) {
    // Adds up the whole cells before the corner, then the given share of the corner's own cell.
    // With columns of 1440 twips, cell 2 and fraction 0.5 give 2880 + 720 = 3600 twips, times 25.4
    // / 1440, which is 63.5 mm.
    double twips = 0;
    for (uint32_t k = 0; k < cell; ++k) twips += sizeAt(runs, k, fallback);
    return (twips + fraction * sizeAt(runs, cell, fallback)) * kMmPerTwip;
}

} // namespace

std::string odsRangeAddress(const std::string& sheetName, const host::CellRange& range) {
    const std::string sheet = quotedSheet(sheetName);
    return sheet + "." + host::cellName(range.firstColumn, range.firstRow) + ":" + sheet + "." +
           host::cellName(range.lastColumn, range.lastRow);
}

void writeOdsChartContent(XmlOut& out, const host::ChartPlan& plan, const std::string& sheetName,
                          double widthMm, double heightMm) {
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content");
    out.put(kNamespaces);
    out.put(" office:version=\"1.3\"><office:automatic-styles>");
    // The plot area lies bars down the chart for a bar chart.
    out.put("<style:style style:name=\"plot\" style:family=\"chart\"><style:chart-properties chart:vertical=\"");
    out.put(plan.type == host::ChartType::Bar ? "true" : "false");
    out.put("\"/></style:style>");
    // Stops at the shorter of the two lists, so no style is written for a colour without a series.
    // The index in the style name is what the series loop below uses to find it.
    for (size_t k = 0; k < plan.colours.size() && k < plan.series.size(); ++k) {
        char colour[8];
        // The mask keeps the value to six hexadecimal digits, which with the closing null fit the
        // buffer.
        std::snprintf(colour, sizeof colour, "%06x", unsigned(plan.colours[k] & 0xFFFFFF));
        out.put("<style:style style:name=\"series");
        out.put(uint64_t(k));
        out.put("\" style:family=\"chart\"><style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#");
        out.put(colour);
        out.put("\"/></style:style>");
    }
    out.put("</office:automatic-styles><office:body><office:chart><chart:chart svg:width=\"");
    out.put(length(widthMm));
    out.put("\" svg:height=\"");
    out.put(length(heightMm));
    // Bar and column charts share this class; the plot style's vertical property tells them apart.
    out.put("\" chart:class=\"chart:bar\">");
    titled(out, plan.title);
    if (plan.legend) out.put("<chart:legend chart:legend-position=\"end\"/>");
    out.put("<chart:plot-area chart:style-name=\"plot\" table:cell-range-address=\"");
    out.attribute(odsRangeAddress(sheetName, plan.range));
    out.put("\" chart:data-source-has-labels=\"none\">");
    out.put("<chart:axis chart:dimension=\"x\" chart:name=\"primary-x\">");
    titled(out, plan.xAxisTitle);
    out.put("</chart:axis><chart:axis chart:dimension=\"y\" chart:name=\"primary-y\">");
    titled(out, plan.yAxisTitle);
    out.put("<chart:grid chart:class=\"major\"/></chart:axis>");
    for (size_t k = 0; k < plan.series.size(); ++k) {
        out.put("<chart:series chart:values-cell-range-address=\"");
        out.attribute(odsRangeAddress(sheetName, plan.series[k].values));
        out.put('"');
        // The same bound as in the styles loop: a series beyond the colours names no style, rather
        // than one that was not written.
        if (k < plan.colours.size()) {
            out.put(" chart:style-name=\"series");
            out.put(uint64_t(k));
            out.put('"');
        }
        out.put(" chart:class=\"chart:bar\"/>");
    }
    out.put("</chart:plot-area></chart:chart></office:chart></office:body></office:document-content>");
}

OdsFramePlace odsFramePlace(const host::ObjectPlacement& placement, const std::vector<host::SizeRun>& columns,
                            const std::vector<host::SizeRun>& rows) {
    OdsFramePlace p;
    p.x = edgeTo(placement.from.column, placement.from.columnFraction, columns, host::kDefaultColumnTwips);
    p.y = edgeTo(placement.from.row, placement.from.rowFraction, rows, host::kDefaultRowTwips);
    // The far edge is measured from the sheet's corner too, so the near edge is taken off, and x
    // and y must be set first. Edges at 25.4 and 63.5 mm give a width of 38.1.
    p.width = edgeTo(placement.to.column, placement.to.columnFraction, columns, host::kDefaultColumnTwips) - p.x;
    p.height = edgeTo(placement.to.row, placement.to.rowFraction, rows, host::kDefaultRowTwips) - p.y;
    return p;
}

void writeOdsChartFrame(XmlOut& out, const OdsFramePlace& place, const std::string& name,
                        const std::string& objectPath, const std::string& ranges) {
    out.put("<draw:frame draw:z-index=\"0\" draw:name=\"");
    out.attribute(name);
    out.put("\" svg:x=\"");
    out.put(length(place.x));
    out.put("\" svg:y=\"");
    out.put(length(place.y));
    out.put("\" svg:width=\"");
    out.put(length(place.width));
    out.put("\" svg:height=\"");
    out.put(length(place.height));
    out.put("\"><draw:object draw:notify-on-update-of-ranges=\"");
    out.attribute(ranges);
    // The path is put after "./", so the caller passes the bare directory name, without that
    // prefix.
    out.put("\" xlink:href=\"./");
    out.attribute(objectPath);
    out.put("\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>");
}

} // namespace sdc::conv
