// What a writer needs to place a document's objects: the objects, each
// sheet's name, and the sizes of the sheets that objects stand on, kept as
// the sheets go by.
#pragma once

#include "host/objects/chart_plan.h"
#include "host/objects/document_objects.h"
#include "host/objects/object_placement.h"
#include "host/sinks/grid_sink.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

class ObjectSheets {
public:
    void objects(const host::DocumentObjects& objects);
    void sheetDone(const host::Sheet& sheet);

    const host::DocumentObjects& all() const { return objects_; }
    bool empty() const { return objects_.objects.empty(); }
    // The sheet's name, or null for a sheet not seen (yet).
    const std::string* sheetName(uint32_t index) const;
    // Where the object stands on its sheet: its sheet's sizes when they came,
    // the defaults otherwise.
    host::ObjectPlacement placement(const host::DocumentObject& object) const;
    // "B5:C5" for the cells its corners stand in ("B5" when one).
    std::string cellsOf(const host::DocumentObject& object) const;
    // A range as 'Sheet'!$A$1:$D$3, or empty when its sheet was not seen.
    std::string reference(const host::CellRange& range) const;

private:
    host::DocumentObjects objects_;
    std::map<uint32_t, std::string> names_;
    std::map<uint32_t, host::SheetGrid> grids_; // of the sheets objects stand on
    mutable std::optional<host::SheetGrid> defaultGrid_;
};

// "column", "bar".
const char* chartTypeName(host::ChartType type);

// A cell a text is kept at (a formula object's, as a comment or annotation).
struct NoteCell {
    uint32_t column = 0, row = 0;
};
// Moves each cell that a merged area of the sheet covers to the area's
// first cell, where a workbook shows what is kept there; the areas are those
// a workbook keeps (merged_areas.h).
void toShownCells(std::vector<NoteCell>& cells, const host::Sheet& sheet);

} // namespace sdc::conv
