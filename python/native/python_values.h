// Cells, sheets and summaries as Python values: numbers as float, texts as
// str, truth values as bool, dates and times as datetime.date, datetime.time and datetime.datetime
// (a value no such object holds stays a float), empty cells as None.
#pragma once

#include "document_read.h"

#include <pybind11/pybind11.h>

namespace sdc::python {

// Once, when the module loads: the datetime module's C interface.
void initPythonValues();

// The properties under the JSON output's keys; the user fields as a list of
// {"name", "value"}. Dates are datetime.datetime (datetime.date without a
// time), the editing time a datetime.timedelta, where they are valid.
pybind11::dict propertiesDict(const host::DocumentSummary& summary);
// The version list: {"author", "comment", "date"}, dates as properties have them.
pybind11::list versionsList(const host::DocumentSummary& summary);

pybind11::list sheetRows(const ReadSheet& sheet);
// [(header value or None, column)] for every column, the rows from the one
// after header on (from the first when header is None).
pybind11::list sheetColumns(const ReadSheet& sheet, std::optional<uint32_t> header);

} // namespace sdc::python
