/*
 * Draws workbook names from names_ and records them in renames_. nameOf returns what nameAll
 * stored by index, and makes a name only where none is stored.
 */
#include "workbook_sheet_naming.h"

namespace sdc::conv {

void WorkbookSheetNaming::nameAll(const std::vector<std::string>& documentNames) {
    byIndex_.resize(documentNames.size());
    for (size_t i = 0; i < documentNames.size(); ++i) {
        if (documentNames[i].empty()) continue;
        byIndex_[i] = names_.make(documentNames[i], uint32_t(i + 1));
        // emplace keeps the first entry, so a repeated document name maps to the earliest sheet's.
        renames_.emplace(documentNames[i], byIndex_[i]);
    }
}

std::string WorkbookSheetNaming::nameOf(const host::Sheet& sheet) {
    const bool named = sheet.index < byIndex_.size() && !byIndex_[sheet.index].empty();
    const std::string name = named ? byIndex_[sheet.index] : names_.make(sheet.name, sheet.index + 1);
    if (!named) renames_.emplace(sheet.name, name);
    return name;
}

} // namespace sdc::conv
