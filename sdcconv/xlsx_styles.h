// The document's cell styles as workbook formats: one format per style and
// kind of value (a date in a style needs the style's look and a date's
// number format), made the first time a cell needs it and shared by every
// cell of that style; and where each style lies in a sheet.
#pragma once

#include "host/sinks/grid_sink.h"

#include <map>
#include <unordered_map>
#include <vector>

struct lxw_workbook;
struct lxw_format;

namespace sdc::conv {

struct XlsxLibrary;

// What a cell's value adds to its style's format.
enum class ValueLook : uint8_t { Plain, Date, Time, DateTime, Wrapped };

class XlsxStyles {
public:
    XlsxStyles(const XlsxLibrary& lib, lxw_workbook* workbook) : lib_(lib), workbook_(workbook) {}

    void add(const host::CellStyle& style) {
        styles_[style.fields[kStyleFieldNumber]] = style;
        lastStyle_ = 0xFFFFFFFEu; // a style described again may change its format
    }
    // Null for the default style with a plain value.
    lxw_format* format(uint32_t style, ValueLook look);
    // Whether cells of the style show something without a value: a fill or a border.
    bool showsWhenEmpty(uint32_t style) const;

private:
    lxw_format* lookUp(uint32_t style, ValueLook look);
    lxw_format* make(const host::CellStyle* style, ValueLook look);

    const XlsxLibrary& lib_;
    lxw_workbook* workbook_;
    std::unordered_map<uint32_t, host::CellStyle> styles_;
    std::map<std::pair<uint32_t, ValueLook>, lxw_format*> formats_;
    // The last answer: neighbouring cells mostly share their style.
    uint32_t lastStyle_ = 0xFFFFFFFEu;
    ValueLook lastLook_ = ValueLook::Plain;
    lxw_format* lastFormat_ = nullptr;
};

// The style of each cell of one sheet, from its style runs. Rows are asked
// for in ascending order, so each column keeps the place of its last run.
class SheetStyles {
public:
    static constexpr uint32_t kDefault = 0xFFFE; // the default style: cells outside every run
    explicit SheetStyles(const std::vector<host::StyleRun>& runs);
    uint32_t at(uint32_t column, uint32_t row) const {
        if (column >= byColumn_.size()) return kDefault;
        const host::StyleRun* run = find(column, row);
        return run ? run->style : kDefault;
    }
    // The runs that cover the row, column by column.
    template <class Visit>
    void forEachRunAt(uint32_t row, Visit&& visit) const {
        for (uint32_t column : columns_)
            if (const host::StyleRun* run = find(column, row)) visit(column, *run);
    }

private:
    const host::StyleRun* find(uint32_t column, uint32_t row) const;
    std::vector<std::vector<host::StyleRun>> byColumn_;
    std::vector<uint32_t> columns_;        // those with runs
    mutable std::vector<size_t> cursor_;   // per column: the run of the row asked last
};

} // namespace sdc::conv
