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
    Sizes& sizes = sizes_[sheet.index];
    for (const host::Sheet::SizeRun& r : sheet.columnWidths) sizes.columns.push_back({r.first, r.last, r.twips});
    for (const host::Sheet::SizeRun& r : sheet.rowHeights) sizes.rows.push_back({r.first, r.last, r.twips});
}

const std::string* ObjectSheets::sheetName(uint32_t index) const {
    auto found = names_.find(index);
    return found == names_.end() ? nullptr : &found->second;
}

host::ObjectPlacement ObjectSheets::placement(const host::DocumentObject& object) const {
    static const Sizes none;
    auto found = sizes_.find(object.sheet);
    const Sizes& sizes = found == sizes_.end() ? none : found->second;
    return host::placeObject(object, sizes.columns, sizes.rows);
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
