/*
 * Gathers, sheet by sheet, what is needed to say where a document's objects stand, then answers
 * with names, cell references and placements. The objects have to be handed over before the sheets
 * go by, since a sheet's sizes are kept only if some object stands on it. Apart from that state, a
 * sweep down the rows moves cells covered by merged areas to the areas' first cells.
 */
#include "object_sheets.h"

#include "merged_areas.h"

#include <algorithm>
#include <numeric>

namespace sdc::conv {

void ObjectSheets::objects(const host::DocumentObjects& objects) {
    objects_ = objects;
}

void ObjectSheets::sheetDone(const host::Sheet& sheet) {
    names_[sheet.index] = sheet.name;
    bool placed = false;
    for (const host::DocumentObject& o : objects_.objects) placed = placed || o.sheet == sheet.index;
    if (!placed) return;
    std::vector<host::SizeRun> columns, rows;
    // The sheet's runs are of its own nested type, so they are copied field by field into the type
    // the grid takes.
    for (const host::Sheet::SizeRun& r : sheet.columnWidths) columns.push_back({r.first, r.last, r.twips});
    for (const host::Sheet::SizeRun& r : sheet.rowHeights) rows.push_back({r.first, r.last, r.twips});
    grids_.insert_or_assign(sheet.index, host::SheetGrid(columns, rows));
}

const std::string* ObjectSheets::sheetName(uint32_t index) const {
    auto found = names_.find(index);
    return found == names_.end() ? nullptr : &found->second;
}

host::ObjectPlacement ObjectSheets::placement(const host::DocumentObject& object) const {
    auto found = grids_.find(object.sheet);
    if (found != grids_.end()) return found->second.place(object);
    // Built at the first object whose sheet has no grid, then shared by later ones; mutable
    // because this const method fills it.
    if (!defaultGrid_) defaultGrid_.emplace(std::vector<host::SizeRun>{}, std::vector<host::SizeRun>{});
    return defaultGrid_->place(object);
}

std::string ObjectSheets::cellsOf(const host::DocumentObject& object) const {
    const host::ObjectPlacement p = placement(object);
    const std::string from = host::cellName(p.from.column, p.from.row), to = host::cellName(p.to.column, p.to.row);
    return from == to ? from : from + ":" + to;
}

std::string ObjectSheets::reference(const host::CellRange& range) const {
    const std::string* name = sheetName(range.sheet);
    return name ? host::a1Reference(*name, range) : std::string();
}

void toShownCells(std::vector<NoteCell>& cells, const host::Sheet& sheet) {
    if (sheet.merges.empty() || cells.empty()) return;
    constexpr uint32_t kLastRow = 1048575, kLastColumn = 16383; // a workbook's, both kinds
    const std::vector<host::MergedRange> kept = resolveMerges(sheet.merges, kLastRow, kLastColumn).kept;
    // Down the rows of the cells, with the areas open at each, which never
    // overlap, ordered by their first column.
    std::vector<size_t> order(cells.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorts indices rather than the cells, so the caller's order stays; rows come first because
    // the sweep goes down.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair{cells[a].row, cells[a].column} < std::pair{cells[b].row, cells[b].column};
    });
    std::vector<const host::MergedRange*> open;
    size_t next = 0;
    uint32_t row = 0;
    bool started = false;
    for (size_t i : order) {
        NoteCell& cell = cells[i];
        // The flag lets the first cell open its areas even in row 0, which equals the initial row.
        if (!started || cell.row != row) {
            started = true;
            row = cell.row;
            std::erase_if(open, [&](const host::MergedRange* m) { return m->lastRow < row; });
            // next never goes back, which relies on kept being ordered by first row.
            for (; next < kept.size() && kept[next].firstRow <= row; ++next) {
                if (kept[next].lastRow < row) continue;
                const host::MergedRange* m = &kept[next];
                open.insert(std::upper_bound(open.begin(), open.end(), m,
                                             [](const host::MergedRange* a, const host::MergedRange* b) {
                                                 return a->firstColumn < b->firstColumn;
                                             }),
                            m);
            }
        }
        // Finds the first open area that starts right of the cell, so the one before it is the
        // sole candidate. With B2:D4 merged, C3 is column 2, row 2; the area spans columns 1 to 3,
        // so the cell becomes column 1, row 1, which is B2.
        auto after = std::upper_bound(open.begin(), open.end(), cell.column,
                                      [](uint32_t column, const host::MergedRange* m) { return column < m->firstColumn; });
        if (after == open.begin()) continue;
        const host::MergedRange& m = **(after - 1);
        if (cell.column <= m.lastColumn) cell = {m.firstColumn, m.firstRow};
    }
}

const char* chartTypeName(host::ChartType type) {
    return type == host::ChartType::Bar ? "bar" : "column";
}

} // namespace sdc::conv
