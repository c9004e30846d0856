/*
 * Finds the cells under an object's corners. A SheetGrid turns size runs into running sums of
 * twips for columns and rows; place then works out a scale for each axis from the object's page
 * and searches the sums for each corner. Positions are in drawing units and the sums in twips, so
 * the scale is needed in both directions.
 */
#include "host/objects/object_placement.h"

#include <algorithm>
#include <cmath>

namespace sdc::host {

namespace {

constexpr uint32_t kColumns = 256, kRows = 32000;

// Where each cell starts, runs filled out with the default, and the end.
std::vector<uint64_t> startsOf(const std::vector<SizeRun>& runs, uint32_t count, uint32_t fallback) {
    // A later run overwrites an earlier one where they overlap, and what lies past count is
    // ignored. Three cells of 10 with a run giving the middle one 20 start at 0, 10 and 30 and end
    // at 40.
    std::vector<uint32_t> sizes(count, fallback);
    for (const SizeRun& run : runs)
        for (uint64_t k = run.first; k <= run.last && k < count; ++k) sizes[k] = run.twips;
    std::vector<uint64_t> starts(count + 1, 0);
    for (uint32_t k = 0; k < count; ++k) starts[k + 1] = starts[k] + sizes[k];
    return starts;
}

} // namespace

// Drawing units per twip: the page's size over the sheet's, when the page
// gives one near the files'; the files' otherwise.
double SheetGrid::Axis::unitsPerTwip(uint32_t page) const {
    const uint64_t total = starts.back();
    if (page == 0 || total == 0) return kDrawingUnitsPerTwip;
    const double scale = double(page) / double(total);
    // Over 256 default columns, 328960 twips, a page of 600000 gives about 1.82 and is used; one
    // of 1000000 gives about 3.04 and is not.
    return scale > 1.5 && scale < 2.0 ? scale : kDrawingUnitsPerTwip;
}

// Positions are whole numbers and cells' edges are not: a position within
// one unit below an edge is on it.
void SheetGrid::Axis::locate(double position, double scale, uint32_t& cell, double& fraction) const {
    const double twips = (position + 1) / scale;
    const size_t count = starts.size() - 1;
    // Finds the last cell that starts at or before the position, so of cells of no size at one
    // place the search passes on to the one after them. The end is left out of the search: a
    // position past it falls in the last cell.
    auto after = std::upper_bound(starts.begin(), starts.end() - 1, twips < 0 ? 0.0 : twips,
                                  [](double t, uint64_t start) { return t < double(start); });
    cell = uint32_t(std::min<size_t>(size_t(after - starts.begin()) - 1, count - 1));
    const double size = double(starts[cell + 1] - starts[cell]) * scale;
    // Uses the position without the added unit, hence the clamp. At the fixed scale the first
    // default column ends at 2258.04: position 2258 lands in column 1, slightly below its edge,
    // and gets 0.
    fraction = size > 0 ? std::clamp((position - double(starts[cell]) * scale) / size, 0.0, 1.0) : 0;
}

SheetGrid::SheetGrid(const std::vector<SizeRun>& columns, const std::vector<SizeRun>& rows) {
    columns_.starts = startsOf(columns, kColumns, kDefaultColumnTwips);
    // The last run's end is taken for the sheet's last row, so the runs must come in ascending
    // order.
    rows_.starts = startsOf(rows, rows.empty() ? kRows : std::min(kRows, rows.back().last + 1), kDefaultRowTwips);
}

ObjectPlacement SheetGrid::place(const DocumentObject& object) const {
    const double xScale = columns_.unitsPerTwip(object.pageWidth), yScale = rows_.unitsPerTwip(object.pageHeight);
    const ObjectRectangle& r = object.rectangle;
    const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    ObjectPlacement p;
    columns_.locate(left, xScale, p.from.column, p.from.columnFraction);
    rows_.locate(top, yScale, p.from.row, p.from.rowFraction);
    columns_.locate(right, xScale, p.to.column, p.to.columnFraction);
    rows_.locate(bottom, yScale, p.to.row, p.to.rowFraction);
    // The size comes from the rectangle alone, not from the cells; subtracting as doubles avoids
    // 32-bit overflow.
    p.widthMm = (double(right) - left) / 100;
    p.heightMm = (double(bottom) - top) / 100;
    return p;
}

ObjectPlacement placeObject(const DocumentObject& object, const std::vector<SizeRun>& columns,
                            const std::vector<SizeRun>& rows) {
    return SheetGrid(columns, rows).place(object);
}

std::string cellName(uint32_t column, uint32_t row) {
    std::string name;
    // Two letters reach to column 701, "ZZ". Column 255 gives 255 / 26 - 1 = 8, "I", and 255 % 26
    // = 21, "V".
    if (column >= 26) name += char('A' + column / 26 - 1);
    name += char('A' + column % 26);
    return name + std::to_string(row + 1);
}

} // namespace sdc::host
