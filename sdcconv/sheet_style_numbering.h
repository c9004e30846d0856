// Every format (XLSX) or cell style (ODS) a sheet needs, numbered before
// any row is written: in the order of the cells as they are kept, so that
// the numbers do not depend on how many threads write the rows; then those
// of the style runs whose empty cells show a fill or a border. A template
// over either workbook's styles, inline where each writer numbers a sheet.
#pragma once

#include "value_look.h"
#include "xlsx_styles.h"

#include "host/sinks/grid_sink.h"

namespace sdc::conv {

template <class Styles>
void numberSheetStyles(Styles& styles, const host::Sheet& sheet) {
    SheetStyles cellStyles(sheet.styleRuns);
    const auto& cells = sheet.cells();
    for (size_t i = 0; i < cells.size(); ++i)
        styles.format(cellStyles.at(cells[i].column, cells[i].row), lookOf(cells[i], sheet));
    for (const host::StyleRun& run : sheet.styleRuns)
        if (styles.showsWhenEmpty(run.style)) styles.format(run.style, ValueLook::Plain);
}

} // namespace sdc::conv
