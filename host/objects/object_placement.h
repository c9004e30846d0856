// Where an object stands among its sheet's cells: the cells of its corners
// and how far into them, from its rectangle and the sheet's column widths
// and row heights (docs/embedded-objects.md).
#pragma once

#include "host/objects/document_objects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::host {

// Column widths or row heights in twips, in runs [first, last].
struct SizeRun {
    uint32_t first, last, twips;
};

// What a sheet without size runs has (the files seen): 1285 twips a column,
// 297 a row, over 256 columns and 32000 rows.
constexpr uint32_t kDefaultColumnTwips = 1285, kDefaultRowTwips = 297;

// Hundredths of a millimetre per twip in the drawing layer when its page
// does not give its size: 578081 over 256 columns of 1285 twips.
constexpr double kDrawingUnitsPerTwip = 1.757233;

struct CellCorner {
    uint32_t column = 0, row = 0;
    double columnFraction = 0, rowFraction = 0; // 0 at the cell's left or top edge, up to 1
};

struct ObjectPlacement {
    CellCorner from, to;     // top left and bottom right corners
    double widthMm = 0, heightMm = 0;
};

ObjectPlacement placeObject(const DocumentObject& object, const std::vector<SizeRun>& columns,
                            const std::vector<SizeRun>& rows);

// "A1", "IV32000".
std::string cellName(uint32_t column, uint32_t row);

} // namespace sdc::host
