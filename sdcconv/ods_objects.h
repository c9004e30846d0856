// The objects on an OpenDocument spreadsheet's sheets: each chart as a
// chart object of its own, framed in its sheet's shapes where the original
// stands, and each formula object's text as the annotation of the cell its
// top left corner stands in.
#pragma once

#include "object_sheets.h"
#include "ods_chart.h"
#include "ods_writer.h"

#include <map>

namespace sdc::conv {

class OdsObjects final : public OdsSheetAddition {
public:
    void objects(const host::DocumentObjects& objects) override;
    bool carries(host::ObjectKind kind) const override {
        return kind == host::ObjectKind::Chart || kind == host::ObjectKind::Formula;
    }
    std::vector<OdsCellNote> cellNotes(const host::Sheet& sheet) override;
    void tableStart(const host::Sheet& sheet, OdsSheetContext& context) override;

private:
    host::DocumentObjects objects_;
    std::map<size_t, host::ChartPlan> charts_; // by object, the charts that can be drawn
    std::map<uint32_t, std::vector<size_t>> formulas_; // by sheet, its formula objects with a text
    uint32_t chartsWritten_ = 0;
};

} // namespace sdc::conv
