// JSON: the whole document, written sheet by sheet as the sheets end, so
// memory holds one sheet at a time whatever the size of the text.
//
// {"file": NAME, "properties": {...}, "versions": [...],
//  "sheets": [{"name": ..., "rows": R, "columns": C, "data": [[...], ...]}]}
//
// data has R rows; each row's values run to its last value (an empty row is
// []), numbers as numbers, texts as strings, empty cells as null, dates and
// times as ISO 8601 strings.
#pragma once

#include "document_writer.h"
#include "output_buffer.h"
#include "output_target.h"

#include <string>

namespace sdc::conv {

class JsonWriter final : public DocumentWriter {
public:
    JsonWriter(OutputTarget& target, std::string fileName);

    void summary(const host::DocumentSummary& summary) override;
    void sheetDone(host::Sheet& sheet) override;
    void finish() override;

private:
    void string(std::string_view text);
    void key(std::string_view name);
    void fileNameString(std::string_view name);

    OutputTarget& target_;
    OutputBuffer out_;
    std::string fileName_;
    std::string formulaText_;  // "=" and the expression of the cell being written
    int64_t dateBase_ = host::kDefaultDateBase;
    bool started_ = false;
    uint32_t sheets_ = 0;
};

// text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

} // namespace sdc::conv
