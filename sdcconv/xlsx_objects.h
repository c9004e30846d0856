// The objects on a workbook's sheets: each chart as a chart of its own,
// drawn where the original stands (a drawing part per sheet, anchored to
// its cells), and each formula object's text as a comment at its cell.
#pragma once

#include "object_sheets.h"
#include "xlsx_chart.h"
#include "xlsx_writer.h"

#include <map>
#include <string>
#include <vector>

namespace sdc::conv {

// Where a corner stands: a cell and offsets into it in EMU.
struct XlsxCorner {
    uint32_t column = 0, row = 0;
    uint64_t columnOffset = 0, rowOffset = 0;
};

// The workbook's place of an object: its corners' cells and offsets, from
// the sheet's column widths and row heights as the workbook writes them.
std::pair<XlsxCorner, XlsxCorner> xlsxCorners(const host::ObjectPlacement& placement,
                                              const std::vector<host::SizeRun>& columns,
                                              const std::vector<host::SizeRun>& rows);

struct XlsxChartFrame {
    std::pair<XlsxCorner, XlsxCorner> corners;
    std::string name;           // the object's ("Object 1")
    std::string relationshipId; // of the chart, in the drawing's relationships
};

// A sheet's drawing part (xl/drawings/drawingN.xml) with its charts' frames.
void writeXlsxDrawing(XmlOut& out, const std::vector<XlsxChartFrame>& frames);

struct XlsxComment {
    uint32_t column = 0, row = 0;
    std::string author, text;
};
// A sheet's comments part and the drawing a workbook shows them with.
void writeXlsxComments(XmlOut& out, const std::vector<XlsxComment>& comments);
void writeXlsxCommentShapes(XmlOut& out, const std::vector<XlsxComment>& comments, uint32_t sheetNumber);

class XlsxObjects final : public XlsxSheetAddition {
public:
    void objects(const host::DocumentObjects& objects) override;
    bool carries(host::ObjectKind kind) const override {
        return kind == host::ObjectKind::Chart || kind == host::ObjectKind::Formula;
    }
    void sheetEnd(const host::Sheet& sheet, XlsxSheetContext& context) override;
    void workbookEnd(PackageWriter& package, const std::vector<std::string>& workbookNames) override;
    std::vector<std::string> notes() const override { return notes_; }

private:
    struct Chart {
        host::ChartPlan plan;
        uint32_t number; // xl/charts/chartN.xml
        std::vector<SeriesValues> values;
        bool framed; // its sheet drew it
    };
    void cacheValues(const host::Sheet& sheet);

    host::DocumentObjects objects_;
    std::map<size_t, Chart> charts_; // by object, for the charts drawn
    uint32_t chartCount_ = 0;
    uint64_t valuesCached_ = 0;
    std::vector<std::string> notes_;
};

} // namespace sdc::conv
