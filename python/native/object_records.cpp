/*
 * Turns each object on the sheets into a nested dict by asking the sheets object for its place and
 * the chart plan for its content. Optional texts pass through one helper that writes None for an
 * empty string. The chart part is built last, as a dict of its own or None.
 */
#include "object_records.h"

#include "python_values.h"

#include <cstdio>
#include <cstdlib>

namespace py = pybind11;

namespace sdc::python {

namespace {

// Millimetres to two decimals, as the JSON output writes them.
double millimetres(double mm) {
    // Printing and reading back gives the double nearest the two-decimal text, so 12.3456 becomes
    // exactly what 12.35 parses to.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mm);
    return std::strtod(text, nullptr);
}

py::object textOrNone(const std::string& utf8) {
    return utf8.empty() ? py::object(py::none()) : text(utf8);
}

py::object chartRecord(const conv::ObjectSheets& objects, const host::DocumentObject& object) {
    const std::optional<host::ChartPlan> plan = host::planChart(object);
    if (!plan) return py::none();
    py::dict chart;
    chart["type"] = conv::chartTypeName(plan->type);
    chart["title"] = textOrNone(plan->title);
    chart["x_axis_title"] = textOrNone(plan->xAxisTitle);
    chart["y_axis_title"] = textOrNone(plan->yAxisTitle);
    chart["legend"] = plan->legend;
    chart["range"] = textOrNone(objects.reference(plan->range));
    py::list categories, series, notes;
    for (const std::string& c : plan->categories) categories.append(text(c));
    for (size_t k = 0; k < plan->series.size(); ++k) {
        py::dict one;
        one["name"] = text(plan->series[k].name);
        one["values"] = textOrNone(objects.reference(plan->series[k].values));
        // The plan may hold fewer colours than series; a series past their end gets no "colour"
        // key at all, not None.
        if (k < plan->colours.size()) {
            char colour[8];
            // Pads to six hex digits, so 255 gives "0000FF".
            std::snprintf(colour, sizeof colour, "%06X", unsigned(plan->colours[k]));
            one["colour"] = colour;
        }
        series.append(one);
    }
    for (const std::string& n : plan->notes) notes.append(text(n));
    chart["categories"] = categories;
    chart["series"] = series;
    chart["notes"] = notes;
    return chart;
}

} // namespace

py::list objectRecords(const conv::ObjectSheets& objects) {
    py::list out;
    for (const host::DocumentObject& o : objects.all().objects) {
        // A null name makes both "sheet" and "anchor" None, while the size is still filled in.
        const std::string* sheet = o.onSheet() ? objects.sheetName(o.sheet) : nullptr;
        const host::ObjectPlacement p = objects.placement(o);
        py::dict record;
        record["kind"] = host::objectKindName(o.kind);
        record["name"] = textOrNone(o.name);
        record["sheet"] = sheet ? text(*sheet) : py::object(py::none());
        record["anchor"] = sheet ? py::object(py::str(objects.cellsOf(o))) : py::object(py::none());
        record["size_mm"] = py::make_tuple(millimetres(p.widthMm), millimetres(p.heightMm));
        // Tests whether a formula is present, not whether it is empty: an empty one stays "",
        // unlike the name and the problem.
        record["formula"] = o.formula ? text(*o.formula) : py::object(py::none());
        record["problem"] = textOrNone(o.problem);
        record["chart"] = chartRecord(objects, o);
        out.append(record);
    }
    return out;
}

} // namespace sdc::python
