// A chart as a workbook's DrawingML chart part (xl/charts/chartN.xml): its
// type, title, axis titles, legend, and one series per data row, each
// referring to its cells and carrying the values they held when written.
#pragma once

#include "host/objects/chart_plan.h"
#include "xml_out.h"

#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

// The numbers of a series' cells, by column of the range; an empty cell
// or a text has none. Empty: no values are cached, the chart reads them.
using SeriesValues = std::vector<std::optional<double>>;

// sheetName: the workbook's name of the sheet the range lies on.
void writeXlsxChart(XmlOut& out, const host::ChartPlan& plan, const std::string& sheetName,
                    const std::vector<SeriesValues>& values);

} // namespace sdc::conv
