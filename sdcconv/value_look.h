// What a cell's value adds to its style in a workbook: a date in a style
// needs the style's look and a date's number format. Both workbooks number
// one format (XLSX) or cell style (ODS) per style and look.
#pragma once

#include "sheet_rows.h"

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <string_view>

namespace sdc::conv {

enum class ValueLook : uint8_t {
    Plain,
    Date,
    Time,
    DateTime,
    Wrapped,  // a text of several lines
    Duration, // a time that carries whole days: a code of its own shows it as the document does, the default counts its hours on past 24
};
inline constexpr size_t kValueLooks = 6;

// The look of a cell's value; inline, since every cell asks.
inline ValueLook lookOf(const host::Cell& cell, const host::Sheet& sheet) {
    switch (cell.kind) {
    case host::CellKind::Date: return ValueLook::Date;
    case host::CellKind::DateTime: return ValueLook::DateTime;
    case host::CellKind::Time: return carriesDays(cell.number) ? ValueLook::Duration : ValueLook::Time;
    case host::CellKind::Text: return sheet.text(cell).find('\n') != std::string_view::npos ? ValueLook::Wrapped
                                                                                            : ValueLook::Plain;
    default: return ValueLook::Plain;
    }
}

// The number format code of a look whose style has none a workbook can
// read; null for a plain value or a text.
const char* defaultCode(ValueLook look);

} // namespace sdc::conv
