// A formula's expression as the filter gives it (A1 syntax, functions by
// their English names, ',' between arguments, a space for intersection,
// other sheets as Name!A1 or 'Two words'!A1, no leading '=') in a
// workbook's own syntax: every sheet named as the workbook names it (a
// workbook renames sheets it cannot hold), quoted as that format requires;
// for ODF in OpenFormula ([.A1], [$Sheet2.B2:.C3], ';' between arguments).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace sdc::conv {

// The document's sheet names (UTF-8) and the workbook's names for them.
using SheetRenames = std::unordered_map<std::string, std::string>;

// The expression for a workbook's <f> element, without '='.
std::string xlsxFormula(std::string_view expression, const SheetRenames& names);
// The expression for table:formula, "of:=" and all.
std::string odsFormula(std::string_view expression, const SheetRenames& names);

// A sheet name as a workbook's formula writes it: bare where it can be,
// else in apostrophes with an apostrophe inside doubled.
std::string xlsxSheetReference(const std::string& name);

} // namespace sdc::conv
