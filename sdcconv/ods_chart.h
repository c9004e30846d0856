// A chart as an OpenDocument chart object: the content.xml of its own
// directory in the package ("Object 1/"), of the same type, title, axis
// titles and legend, one series per data row referring to its cells on
// their sheet; and the frame that shows it on its sheet (in the table's
// table:shapes), placed where the original stands.
#pragma once

#include "host/objects/chart_plan.h"
#include "host/objects/object_placement.h"
#include "xml_out.h"

#include <string>
#include <vector>

namespace sdc::conv {

inline constexpr const char* kOdsChartMediaType = "application/vnd.oasis.opendocument.chart";

// A range in the form an OpenDocument chart refers to cells: 'Name'.D16:'Name'.G16.
std::string odsRangeAddress(const std::string& sheetName, const host::CellRange& range);

// The chart object's content.xml. sheetName: the document's name of the
// sheet the range lies on, as the spreadsheet names it.
void writeOdsChartContent(XmlOut& out, const host::ChartPlan& plan, const std::string& sheetName,
                          double widthMm, double heightMm);

// Where a frame stands on its sheet, in millimetres from the sheet's top
// left corner, measured in the spreadsheet's own column widths and row
// heights (twips as the document gives them).
struct OdsFramePlace {
    double x = 0, y = 0, width = 0, height = 0;
};
OdsFramePlace odsFramePlace(const host::ObjectPlacement& placement, const std::vector<host::SizeRun>& columns,
                            const std::vector<host::SizeRun>& rows);

// The frame of a chart object whose directory is objectPath ("Object 1").
void writeOdsChartFrame(XmlOut& out, const OdsFramePlace& place, const std::string& name,
                        const std::string& objectPath, const std::string& ranges);

} // namespace sdc::conv
