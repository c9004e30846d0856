// Cells and summaries as Python values: numbers as float, texts as str,
// truth values as bool, dates and times as datetime.date, datetime.time and
// datetime.datetime (a value no such object holds stays a float).
#pragma once

#include "document_read.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string_view>

namespace sdc::python {

// Once, when the module loads: the datetime module's C interface.
void initPythonValues();

// The object a C API call made, or the Python error it raised, thrown.
pybind11::object steal(PyObject* object);
// UTF-8 as a str; bytes that are no UTF-8 become U+FFFD.
pybind11::object text(std::string_view utf8);

pybind11::object cellValue(const ReadSheet& sheet, const host::Cell& cell);
// A date or date-time cell as nanoseconds since 1970 (a date alone at its
// midnight); nothing when datetime64[ns] cannot hold it.
std::optional<int64_t> nanoseconds(const host::Cell& cell, int64_t dateBase);

// The properties under the JSON output's keys; the user fields as a list of
// {"name", "value"}. Dates are datetime.datetime (datetime.date without a
// time), the editing time a datetime.timedelta, where they are valid.
pybind11::dict propertiesDict(const host::DocumentSummary& summary);
// The version list: {"author", "comment", "date"}, dates as properties have them.
pybind11::list versionsList(const host::DocumentSummary& summary);

} // namespace sdc::python
