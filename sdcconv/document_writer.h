// What every output format implements: it receives the document as the grid
// sink rebuilds it, then writes what is left and commits its outputs.
#pragma once

#include "host/sinks/grid_sink.h"
#include "host/sinks/shown_cells.h"
#include "host/values/values.h"

#include <optional>
#include <vector>

#include <string>
#include <string_view>

namespace sdc::conv {

class DocumentWriter : public host::DocumentReceiver {
public:
    // The document was read to its end (or far enough): complete the output
    // and commit it. Throws OutputError.
    virtual void finish() = 0;
    // The document failed: nothing of it may stay. Outputs not committed are
    // removed by their destructors as well.
    virtual void abandon() {}
    // A writer that takes the filter's calls as they come, not the rebuilt
    // sheets: the sink they go to. Null for the others.
    virtual host::OutputSink* callSink() { return nullptr; }
    // After finish: a note for the user about what was written, or nothing.
    virtual std::string note() const { return {}; }
    // Whether the output keeps objects of this kind (describes or converts
    // them); those it does not are named in a note.
    virtual bool carries(host::ObjectKind) const { return false; }
    // After finish: what could not be shown as the document shows it.
    std::vector<std::string> shownNotes() const { return shown_ ? shown_->notes() : std::vector<std::string>{}; }

    // --as-shown: the number formats, for a writer that shows its numbers
    // through them. A writer that takes cell styles for itself passes them
    // on here too.
    void showNumbers(host::ShownLanguage language) { shown_.emplace(language); }
    bool wantsNumberFormats() const override { return shown_.has_value(); }
    void numberFormat(const host::NumberFormatDescription& format) override {
        if (shown_) shown_->numberFormat(format);
    }
    void formatLanguage(uint32_t language) override {
        if (shown_) shown_->formatLanguage(language);
    }
    void cellStyle(const host::CellStyle& style) override {
        if (shown_) shown_->cellStyle(style);
    }

protected:
    std::optional<host::ShownCells> shown_;
};

struct ValueText {
    std::string_view text;
    bool temporal; // an ISO 8601 date or time, not a number
};

// A number, date or time cell as text, written into out (kValueTextSize
// bytes). Dates and times a calendar cannot hold come out as the number.
inline ValueText valueText(char* out, const host::Cell& cell, int64_t dateBase) {
    using host::CellKind;
    using host::TemporalKind;
    size_t n = 0;
    switch (cell.kind) {
    case CellKind::Date: n = host::formatTemporal(out, cell.number, TemporalKind::Date, dateBase); break;
    case CellKind::Time: n = host::formatTemporal(out, cell.number, TemporalKind::Time, dateBase); break;
    case CellKind::DateTime: n = host::formatTemporal(out, cell.number, TemporalKind::DateTime, dateBase); break;
    default: break;
    }
    if (n != 0) return {{out, n}, true};
    return {{out, host::formatNumber(out, cell.number)}, false};
}

} // namespace sdc::conv
