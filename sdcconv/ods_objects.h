// The objects on an OpenDocument spreadsheet's sheets: each chart as a
// chart object of its own, framed in its sheet's shapes where the original
// stands. (A formula object's text would be a cell's annotation, which the
// table's start cannot give: those are named in the note.)
#pragma once

#include "ods_chart.h"
#include "ods_writer.h"

#include <map>

namespace sdc::conv {

class OdsObjects final : public OdsSheetAddition {
public:
    void objects(const host::DocumentObjects& objects) override;
    bool carries(host::ObjectKind kind) const override { return kind == host::ObjectKind::Chart; }
    void tableStart(const host::Sheet& sheet, OdsSheetContext& context) override;

private:
    host::DocumentObjects objects_;
    std::map<size_t, host::ChartPlan> charts_; // by object, the charts that can be drawn
    uint32_t chartsWritten_ = 0;
};

} // namespace sdc::conv
