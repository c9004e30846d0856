// What a workbook names each sheet of the document. The sheets the
// document's summary names are named before any sheet is written, so that
// a formula names a later sheet as it will be named; a sheet the summary
// left out is named as it comes. With the document's names to them, which
// the formulas are rewritten by.
#pragma once

#include "file_naming.h"
#include "workbook_formulas.h"

#include "host/sinks/grid_sink.h"

#include <string>
#include <vector>

namespace sdc::conv {

class WorkbookSheetNaming {
public:
    explicit WorkbookSheetNaming(WorkbookSheetNames::Format format) : names_(format) {}
    // Names every sheet of the summary (an empty name is left for its sheet to bring).
    void nameAll(const std::vector<std::string>& documentNames);
    // The workbook's name of a sheet as it is written.
    std::string nameOf(const host::Sheet& sheet);
    // The workbook's name of every sheet the summary named, by index.
    const std::vector<std::string>& byIndex() const { return byIndex_; }
    const SheetRenames& renames() const { return renames_; }

private:
    WorkbookSheetNames names_;
    std::vector<std::string> byIndex_;
    SheetRenames renames_;
};

} // namespace sdc::conv
