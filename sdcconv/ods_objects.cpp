/*
 * Places a document's charts and formula objects on the sheets they stand on. objects() must come
 * first, as it copies the objects and sorts them into the two indexes the other calls read: charts
 * by object number, formulas by sheet. For each sheet, cellNotes() turns formula texts into
 * annotations, and tableStart() writes a package part for each chart plus a frame that points to
 * it. The chart counter runs on across sheets, so directory names stay distinct in the whole
 * document.
 */
#include "ods_objects.h"

#include <algorithm>

namespace sdc::conv {

void OdsObjects::objects(const host::DocumentObjects& objects) {
    objects_ = objects;
    for (size_t k = 0; k < objects_.objects.size(); ++k)
        if (std::optional<host::ChartPlan> plan = host::planChart(objects_.objects[k])) charts_.emplace(k, std::move(*plan));
    for (size_t k = 0; k < objects_.objects.size(); ++k) {
        const host::DocumentObject& o = objects_.objects[k];
        if (o.kind == host::ObjectKind::Formula && o.formula && o.onSheet()) formulas_[o.sheet].push_back(k);
    }
}

namespace {

// Fills the caller's vectors as well as building the grid, because tableStart passes the same runs
// on to odsFramePlace.
host::SheetGrid gridOf(const host::Sheet& sheet, std::vector<host::SizeRun>& columns, std::vector<host::SizeRun>& rows) {
    for (const host::Sheet::SizeRun& r : sheet.columnWidths) columns.push_back({r.first, r.last, r.twips});
    for (const host::Sheet::SizeRun& r : sheet.rowHeights) rows.push_back({r.first, r.last, r.twips});
    return host::SheetGrid(columns, rows);
}

} // namespace

std::vector<OdsCellNote> OdsObjects::cellNotes(const host::Sheet& sheet) {
    std::vector<OdsCellNote> notes;
    const auto found = formulas_.find(sheet.index);
    if (found == formulas_.end()) return notes;
    std::vector<host::SizeRun> columns, rows;
    const host::SheetGrid grid = gridOf(sheet, columns, rows);
    // The cell each top left corner stands in, or the merged area's that covers it.
    std::vector<NoteCell> cells;
    for (size_t k : found->second) {
        const host::ObjectPlacement placement = grid.place(objects_.objects[k]);
        cells.push_back({placement.from.column, placement.from.row});
    }
    // Cells must stay parallel to found->second: the loop below pairs them by index to find each
    // cell's object.
    toShownCells(cells, sheet);
    // One annotation a cell: the texts of objects standing at the same cell together.
    std::map<std::pair<uint32_t, uint32_t>, size_t> atCell;
    for (size_t i = 0; i < cells.size(); ++i) {
        const host::DocumentObject& o = objects_.objects[found->second[i]];
        // The value offered is the index the next note will get. Formulas at B2, B2 and C5 give 0,
        // a find of 0, then 1, so the second text joins the first note under the first object's
        // name.
        const auto [at, added] = atCell.emplace(std::pair{cells[i].row, cells[i].column}, notes.size());
        if (added) notes.push_back({cells[i].column, cells[i].row, o.name, *o.formula});
        else notes[at->second].text += "\n" + *o.formula;
    }
    return notes;
}

void OdsObjects::tableStart(const host::Sheet& sheet, OdsSheetContext& context) {
    const bool any = std::any_of(charts_.begin(), charts_.end(),
                                 [&](const auto& chart) { return objects_.objects[chart.first].sheet == sheet.index; });
    if (!any) return;
    std::vector<host::SizeRun> columns, rows;
    const host::SheetGrid grid = gridOf(sheet, columns, rows);
    const std::vector<std::string>& names = context.workbookNames();
    bool shapes = false;
    for (const auto& [index, plan] : charts_) {
        const host::DocumentObject& o = objects_.objects[index];
        if (o.sheet != sheet.index) continue;
        const uint32_t dataSheet = plan.range.sheet;
        // A chart whose data sheet has no known name falls back to the name of the sheet it stands
        // on.
        const std::string sheetName = dataSheet < names.size() && !names[dataSheet].empty() ? names[dataSheet] : sheet.name;
        // The object's own directory, by number: a storage's name may be no path.
        const std::string path = "Chart" + std::to_string(++chartsWritten_);
        const host::ObjectPlacement placement = grid.place(o);
        const OdsFramePlace place = odsFramePlace(placement, columns, rows);
        context.package().beginPart(path + "/content.xml", "text/xml");
        writeOdsChartContent(context.package().out(), plan, sheetName, place.width, place.height);
        context.package().endPart();
        context.addDirectory(path + "/", kOdsChartMediaType);
        // The shapes element is opened before the first frame and stays open for the rest of the
        // sheet's charts.
        if (!shapes) context.out().put("<table:shapes>");
        shapes = true;
        writeOdsChartFrame(context.out(), place, o.name, path, odsRangeAddress(sheetName, plan.range));
    }
    if (shapes) context.out().put("</table:shapes>");
}

} // namespace sdc::conv
