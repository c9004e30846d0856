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

// A sheet's cells as the objects are placed on them: every column's and
// row's size and where it starts, made once, so that each object costs a
// search.
class SheetGrid {
public:
    SheetGrid(const std::vector<SizeRun>& columns, const std::vector<SizeRun>& rows);
    ObjectPlacement place(const DocumentObject& object) const;

private:
    struct Axis {
        std::vector<uint64_t> starts; // twips from the edge to each cell, and to the end
        double unitsPerTwip(uint32_t page) const;
        // The cell of a position in drawing units, and how far into it.
        void locate(double position, double scale, uint32_t& cell, double& fraction) const;
    };
    Axis columns_, rows_;
};

ObjectPlacement placeObject(const DocumentObject& object, const std::vector<SizeRun>& columns,
                            const std::vector<SizeRun>& rows);

// "A1", "IV32000".
std::string cellName(uint32_t column, uint32_t row);

} // namespace sdc::host
