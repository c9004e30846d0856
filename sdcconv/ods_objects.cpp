#include "ods_objects.h"

namespace sdc::conv {

void OdsObjects::objects(const host::DocumentObjects& objects) {
    objects_ = objects;
    for (size_t k = 0; k < objects_.objects.size(); ++k)
        if (std::optional<host::ChartPlan> plan = host::planChart(objects_.objects[k])) charts_.emplace(k, std::move(*plan));
}

void OdsObjects::tableStart(const host::Sheet& sheet, OdsSheetContext& context) {
    std::vector<host::SizeRun> columns, rows;
    for (const host::Sheet::SizeRun& r : sheet.columnWidths) columns.push_back({r.first, r.last, r.twips});
    for (const host::Sheet::SizeRun& r : sheet.rowHeights) rows.push_back({r.first, r.last, r.twips});
    const host::SheetGrid grid(columns, rows);
    const std::vector<std::string>& names = context.workbookNames();
    bool shapes = false;
    for (const auto& [index, plan] : charts_) {
        const host::DocumentObject& o = objects_.objects[index];
        if (o.sheet != sheet.index) continue;
        const uint32_t dataSheet = plan.range.sheet;
        const std::string sheetName = dataSheet < names.size() && !names[dataSheet].empty() ? names[dataSheet] : sheet.name;
        // The object's own directory, by number: a storage's name may be no path.
        const std::string path = "Chart" + std::to_string(++chartsWritten_);
        const host::ObjectPlacement placement = grid.place(o);
        const OdsFramePlace place = odsFramePlace(placement, columns, rows);
        context.package().beginPart(path + "/content.xml", "text/xml");
        writeOdsChartContent(context.package().out(), plan, sheetName, place.width, place.height);
        context.package().endPart();
        context.addDirectory(path + "/", kOdsChartMediaType);
        if (!shapes) context.out().put("<table:shapes>");
        shapes = true;
        writeOdsChartFrame(context.out(), place, o.name, path, odsRangeAddress(sheetName, plan.range));
    }
    if (shapes) context.out().put("</table:shapes>");
}

} // namespace sdc::conv
