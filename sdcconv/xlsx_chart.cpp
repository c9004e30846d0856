/*
 * Streams one chart plan as the XML of a DrawingML bar chart, its elements in the order the schema
 * asks for. writeXlsxChart writes the frame, calls series for each series of the plan and then
 * axis twice, for categories and for values. title serves the chart and the axes alike, and both
 * value overloads write an element that carries a single val attribute. Nothing is kept between
 * calls: what links the pieces is the pair of axis ids and the series index k.
 */
#include "xlsx_chart.h"

#include <cstdio>

namespace sdc::conv {

namespace {

constexpr const char* kChartNamespaces =
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// The numbers themselves are free, but the bar chart, each axis's axId and the other axis's
// crossAx must all use the same pair.
constexpr uint64_t kCategoryAxis = 1, kValueAxis = 2;

// A title of paragraphs, one per line of the text.
void title(XmlOut& out, const std::string& text) {
    out.put("<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/>");
    // "A\nB" gives the paragraphs A and B. An empty text still gives one empty paragraph, and a
    // newline at the end gives an empty last one.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out.put("<a:p><a:r><a:t>");
        out.text(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        out.put("</a:t></a:r></a:p>");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out.put("</c:rich></c:tx><c:overlay val=\"0\"/></c:title>");
}

// Numbers are passed as uint64_t explicitly: a bare 0 would also convert to const char* and make
// the call ambiguous.
void value(XmlOut& out, const char* element, uint64_t v) {
    out.put('<');
    out.put(element);
    out.put(" val=\"");
    out.put(v);
    out.put("\"/>");
}

// v goes through put, not text or attribute, so the callers here pass fixed words.
void value(XmlOut& out, const char* element, const char* v) {
    out.put('<');
    out.put(element);
    out.put(" val=\"");
    out.put(v);
    out.put("\"/>");
}

void series(XmlOut& out, const host::ChartPlan& plan, size_t k, const std::string& sheetName,
            const SeriesValues* values) {
    const host::ChartSeries& s = plan.series[k];
    out.put("<c:ser>");
    value(out, "c:idx", uint64_t(k));
    value(out, "c:order", uint64_t(k));
    out.put("<c:tx><c:v>");
    out.text(s.name);
    out.put("</c:v></c:tx>");
    // A series beyond the list of colours gets no spPr, which leaves its colour to the program
    // that shows the chart.
    if (k < plan.colours.size()) {
        char colour[8];
        // The mask keeps the result at six digits, which with the terminator fit the eight bytes:
        // 0x1FF8000 is written as FF8000.
        std::snprintf(colour, sizeof colour, "%06X", unsigned(plan.colours[k] & 0xFFFFFF));
        out.put("<c:spPr><a:solidFill><a:srgbClr val=\"");
        out.put(colour);
        out.put("\"/></a:solidFill></c:spPr>");
    }
    value(out, "c:invertIfNegative", uint64_t(0));
    // The categories are written out as literal texts, while the values below refer to cells.
    out.put("<c:cat><c:strLit>");
    value(out, "c:ptCount", uint64_t(plan.categories.size()));
    for (size_t c = 0; c < plan.categories.size(); ++c) {
        out.put("<c:pt idx=\"");
        out.put(uint64_t(c));
        out.put("\"><c:v>");
        out.text(plan.categories[c]);
        out.put("</c:v></c:pt>");
    }
    out.put("</c:strLit></c:cat><c:val><c:numRef><c:f>");
    out.text(host::a1Reference(sheetName, s.values));
    out.put("</c:f>");
    if (values) {
        out.put("<c:numCache><c:formatCode>General</c:formatCode>");
        value(out, "c:ptCount", uint64_t(values->size()));
        for (size_t c = 0; c < values->size(); ++c) {
            // A cell without a number is left out but still counted and keeps its place: 5, none,
            // 7 gives ptCount 3 with points 0 and 2.
            if (!(*values)[c]) continue;
            out.put("<c:pt idx=\"");
            out.put(uint64_t(c));
            out.put("\"><c:v>");
            out.putNumber(*(*values)[c]);
            out.put("</c:v></c:pt>");
        }
        out.put("</c:numCache>");
    }
    out.put("</c:numRef></c:val></c:ser>");
}

void axis(XmlOut& out, bool category, bool horizontalBars, const std::string& axisTitle) {
    out.put(category ? "<c:catAx>" : "<c:valAx>");
    value(out, "c:axId", category ? kCategoryAxis : kValueAxis);
    out.put("<c:scaling><c:orientation val=\"minMax\"/></c:scaling>");
    value(out, "c:delete", uint64_t(0));
    // A column chart's categories run along the bottom, a bar chart's up the left.
    value(out, "c:axPos", category != horizontalBars ? "b" : "l");
    if (!category) out.put("<c:majorGridlines/>");
    if (!axisTitle.empty()) title(out, axisTitle);
    out.put("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>");
    value(out, "c:majorTickMark", "out");
    value(out, "c:minorTickMark", "none");
    value(out, "c:tickLblPos", "nextTo");
    value(out, "c:crossAx", category ? kValueAxis : kCategoryAxis);
    value(out, "c:crosses", "autoZero");
    if (category) {
        value(out, "c:auto", uint64_t(1));
        value(out, "c:lblAlgn", "ctr");
        value(out, "c:lblOffset", uint64_t(100));
        out.put("</c:catAx>");
    } else {
        value(out, "c:crossBetween", "between");
        out.put("</c:valAx>");
    }
}

} // namespace

void writeXlsxChart(XmlOut& out, const host::ChartPlan& plan, const std::string& sheetName,
                    const std::vector<SeriesValues>& values) {
    const bool bars = plan.type == host::ChartType::Bar;
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace");
    out.put(kChartNamespaces);
    out.put("><c:roundedCorners val=\"0\"/><c:chart>");
    if (!plan.title.empty()) title(out, plan.title);
    // Without a title this must be 1, or a program may show the name of a single series as the
    // title.
    value(out, "c:autoTitleDeleted", uint64_t(plan.title.empty() ? 1 : 0));
    out.put("<c:plotArea><c:layout/><c:barChart>");
    value(out, "c:barDir", bars ? "bar" : "col");
    value(out, "c:grouping", "clustered");
    value(out, "c:varyColors", uint64_t(0));
    // A series with no list in values, or an empty one, is passed a null pointer and so gets no
    // numCache.
    for (size_t k = 0; k < plan.series.size(); ++k)
        series(out, plan, k, sheetName, k < values.size() && !values[k].empty() ? &values[k] : nullptr);
    value(out, "c:gapWidth", uint64_t(150));
    value(out, "c:axId", kCategoryAxis);
    value(out, "c:axId", kValueAxis);
    out.put("</c:barChart>");
    axis(out, true, bars, plan.xAxisTitle);
    axis(out, false, bars, plan.yAxisTitle);
    out.put("</c:plotArea>");
    if (plan.legend) out.put("<c:legend><c:legendPos val=\"r\"/><c:overlay val=\"0\"/></c:legend>");
    out.put("<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>");
}

} // namespace sdc::conv
