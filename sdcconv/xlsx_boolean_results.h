// Formula cells whose cached result is a truth value. The workbook library
// writes every formula result as a number or a text; once it has closed the
// workbook, the part of a sheet with such cells is read back and each of
// them marked as a truth value (t="b"). Sheets without them are left as
// they are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdc::conv {

// "E17" for row 16, column 4 (both from 0).
std::string cellReference(uint32_t row, uint32_t column);

// An edit for editedPart() that marks the cells at these places (row,
// column; in any order) of a sheet's XML as truth values: the attribute
// t="b" after the cell's reference, once each. The cells are formulas the
// library wrote with a number as their result, which have no type of their
// own.
std::function<void(std::string_view, std::string&)> booleanResultMarker(
    std::vector<std::pair<uint32_t, uint32_t>> cells);

} // namespace sdc::conv
