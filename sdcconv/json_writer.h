// JSON: the whole document, written sheet by sheet as the sheets end, so
// memory holds one sheet at a time whatever the size of the text.
//
// {"file": NAME, "properties": {...}, "versions": [...],
//  "sheets": [{"name": ..., "rows": R, "columns": C, "data": [[...], ...]}]}
//
// data has R rows; each row's values run to its last value (an empty row is
// []), numbers as numbers, texts as strings, empty cells as null, dates and
// times as ISO 8601 strings. Beside data, "types" gives each value's type
// and, where a sheet's numbers have number format codes, "formats" each
// number's code (in workbook syntax), by row like types. A document with
// objects on its sheets ends with "objects": [{"kind": ..., "name": ...,
// "sheet": ..., "anchor": ..., ...}] (docs/embedded-objects.md).
#pragma once

#include "document_writer.h"
#include "object_sheets.h"
#include "output_buffer.h"
#include "output_target.h"

#include <span>
#include <string>
#include <unordered_map>

namespace sdc::conv {

class JsonWriter final : public DocumentWriter {
public:
    JsonWriter(OutputTarget& target, std::string fileName);

    void summary(const host::DocumentSummary& summary) override;
    void sheetDone(host::Sheet& sheet) override;
    // The number format codes come with the cell styles.
    bool keepsLook() const override { return true; }
    void cellStyle(const host::CellStyle& style) override;
    void objects(const host::DocumentObjects& objects) override { objectSheets_.objects(objects); }
    bool carries(host::ObjectKind) const override { return true; }
    void finish() override;

private:
    void string(std::string_view text);
    [[gnu::noinline]] void escapedString(std::string_view text);
    void key(std::string_view name);
    void fileNameString(std::string_view name);

    OutputTarget& target_;
    OutputBuffer out_;
    std::string fileName_;
    void formats(host::Sheet& sheet);
    void writeObjects();
    void writeChart(const host::DocumentObject& object);
    // "ROW": [...] of an object by row: one value per cell, null between.
    template <class PutValue>
    void rowEntry(bool first, uint32_t row, std::span<const host::Cell* const> cells, PutValue&& put) {
        char number[host::kValueTextSize];
        out_.put(first ? "\n        \"" : ",\n        \"");
        out_.put(std::string_view(number, host::formatNumber(number, row)));
        out_.put("\": [");
        uint32_t column = 0;
        for (const host::Cell* cell : cells) {
            for (; column < cell->column; ++column) out_.put(column ? ", null" : "null");
            if (column) out_.put(", ");
            ++column;
            put(*cell);
        }
        out_.put(']');
    }

    ObjectSheets objectSheets_;
    std::unordered_map<uint32_t, std::string> styleFormats_; // style number -> its number format code
    std::string formulaText_;  // "=" and the expression of the cell being written
    std::string shownText_;    // --as-shown: the text of the cell being written
    int64_t dateBase_ = host::kDefaultDateBase;
    bool started_ = false;
    uint32_t sheets_ = 0;
};

// text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

} // namespace sdc::conv
