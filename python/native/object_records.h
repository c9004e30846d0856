// The objects on a document's sheets as Python dicts, under the keys and
// with the values of the JSON output's "objects".
#pragma once

#include "object_sheets.h"

#include <pybind11/pybind11.h>

namespace sdc::python {

// One dict per object, in the order of their pages: "kind", "name" (None
// for a drawing), "sheet" and "anchor" (None on a page past the last
// sheet), "size_mm" (width, height), "formula", "problem" and "chart"
// (None where the object has none).
pybind11::list objectRecords(const conv::ObjectSheets& objects);

} // namespace sdc::python
