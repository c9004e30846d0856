// A sheet's cells as Python rows, as the columns of a DataFrame, and the
// types those columns take. What the values take counts in the document's
// memory budget as they are made, so that past its limit the making stops
// with MemoryLimitError instead of taking the machine's memory; a text the
// sheet keeps once for many cells becomes one str they all share.
#pragma once

#include "document_read.h"

#include <pybind11/pybind11.h>

#include <optional>

namespace sdc::python {

// How long the values count: while they are made (a frame handed to the
// caller), or for as long as the document is read (the rows a sheet keeps,
// the frames of one read_sheet).
enum class Counted { WhileMade, WithTheDocument };

// Every row, each as long as the sheet is wide: float, str, bool, datetime
// values, None for an empty cell.
pybind11::list sheetRows(const ReadSheet& sheet, Counted counted);

// [(header value or None, column)] for every column, the rows from the one
// after header on (from the first when header is None): numbers as float64,
// dates as datetime64[ns] where a column holds only dates, other columns as
// objects (empty cells NaN). A whole number in the header names its column
// as an int. The arrays count twice, since pandas copies them into its own
// blocks while the frame is made.
pybind11::list sheetColumns(const ReadSheet& sheet, std::optional<uint32_t> header, Counted counted);

// [(header value or None, dtype name)] as sheetColumns would make them,
// without making the values; the dtype is None for a column with no value
// below the header.
pybind11::list sheetColumnTypes(const ReadSheet& sheet, std::optional<uint32_t> header);

} // namespace sdc::python
