#include "object_sheets.h"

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

const char* chartTypeName(host::ChartType type) {
    return type == host::ChartType::Bar ? "bar" : "column";
}

} // namespace sdc::conv
