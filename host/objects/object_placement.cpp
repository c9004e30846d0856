#include "host/objects/object_placement.h"

#include <algorithm>
#include <cmath>

namespace sdc::host {

namespace {

constexpr uint32_t kColumns = 256, kRows = 32000;

// The sizes of every column (or row), runs filled out with the default.
std::vector<uint32_t> sizesOf(const std::vector<SizeRun>& runs, uint32_t count, uint32_t fallback) {
    std::vector<uint32_t> sizes(count, fallback);
    for (const SizeRun& run : runs)
        for (uint64_t k = run.first; k <= run.last && k < count; ++k) sizes[k] = run.twips;
    return sizes;
}

// Drawing units per twip: the page's size over the sheet's, when the page
// gives one near the files'; the files' otherwise.
double unitsPerTwip(uint32_t page, const std::vector<uint32_t>& sizes) {
    uint64_t total = 0;
    for (uint32_t s : sizes) total += s;
    if (page == 0 || total == 0) return kDrawingUnitsPerTwip;
    const double scale = double(page) / double(total);
    return scale > 1.5 && scale < 2.0 ? scale : kDrawingUnitsPerTwip;
}

// The cell of a position and how far into it. Positions are whole numbers
// and cells' edges are not: a position within one unit below an edge is on it.
void locate(double position, const std::vector<uint32_t>& sizes, double scale, uint32_t& cell, double& fraction) {
    double start = 0;
    for (uint32_t k = 0; k < sizes.size(); ++k) {
        const double size = sizes[k] * scale;
        if (position + 1 < start + size || k + 1 == sizes.size()) {
            cell = k;
            fraction = size > 0 ? std::clamp((position - start) / size, 0.0, 1.0) : 0;
            return;
        }
        start += size;
    }
    cell = 0;
    fraction = 0;
}

} // namespace

ObjectPlacement placeObject(const DocumentObject& object, const std::vector<SizeRun>& columns,
                            const std::vector<SizeRun>& rows) {
    const std::vector<uint32_t> widths = sizesOf(columns, kColumns, kDefaultColumnTwips);
    const std::vector<uint32_t> heights = sizesOf(rows, rows.empty() ? kRows : std::min(kRows, rows.back().last + 1),
                                                  kDefaultRowTwips);
    const double xScale = unitsPerTwip(object.pageWidth, widths), yScale = unitsPerTwip(object.pageHeight, heights);
    const ObjectRectangle& r = object.rectangle;
    const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    ObjectPlacement p;
    locate(left, widths, xScale, p.from.column, p.from.columnFraction);
    locate(top, heights, yScale, p.from.row, p.from.rowFraction);
    locate(right, widths, xScale, p.to.column, p.to.columnFraction);
    locate(bottom, heights, yScale, p.to.row, p.to.rowFraction);
    p.widthMm = (double(right) - left) / 100;
    p.heightMm = (double(bottom) - top) / 100;
    return p;
}

std::string cellName(uint32_t column, uint32_t row) {
    std::string name;
    if (column >= 26) name += char('A' + column / 26 - 1);
    name += char('A' + column % 26);
    return name + std::to_string(row + 1);
}

} // namespace sdc::host
