/*
 * Converts cells, document properties and versions to Python objects, mostly through the C API.
 * Results of C API calls pass through one helper that takes ownership or throws the pending Python
 * error. Values that Python's calendar types cannot hold fall back to a float for cells and to the
 * original text for properties. The datetime interface must be imported before any date, time or
 * timedelta is made, because those calls go through a pointer the import fills in.
 */
#include "python_values.h"

#include "host/values/document_summary.h"
#include "host/values/values.h"

#include <Python.h>
#include <datetime.h>

#include <cmath>
#include <limits>

namespace py = pybind11;

namespace sdc::python {

namespace {

constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kUnixEpochJulianDay = 2440588; // 1 January 1970
// datetime64[ns] holds about 292 years either side of 1970: dates beyond
// these days stay Python objects.
constexpr int64_t kNanosecondDays = 106'000;

} // namespace

// Takes over a new reference without adding one; a borrowed reference passed here would be
// released once too often. Null must come with a Python error set, which the exception then
// carries.
py::object steal(PyObject* object) {
    if (!object) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

py::object text(std::string_view utf8) {
    // The length is passed on, so the view needs no terminating zero.
    return steal(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
}

namespace {

py::object temporal(const host::Cell& cell, int64_t dateBase) {
    const std::optional<host::DayAndTime> split = host::splitDays(cell.number, dateBase);
    if (split) {
        const int64_t ms = split->millisOfDay;
        // For 45,296,789 ms this gives 12:34:56, and the remaining 789 ms become 789,000
        // microseconds.
        const int hour = int(ms / 3'600'000), minute = int(ms / 60'000 % 60), second = int(ms / 1000 % 60);
        const int micro = int(ms % 1000) * 1000;
        if (cell.kind == host::CellKind::Time) {
            // A time that carries whole days keeps them: a timedelta, never a time of day alone.
            const int64_t days = split->julianDay - dateBase;
            // With a day count of 1 and 43,200,000 ms, the result is a timedelta of one day and
            // 43,200 seconds.
            if (days != 0) return steal(PyDelta_FromDSU(int(days), int(ms / 1000), micro));
            return steal(PyTime_FromTime(hour, minute, second, micro));
        }
        const host::CivilDate date = host::civilFromJulianDay(split->julianDay);
        // Years 1 to 9999 are Python's range; checking first lets other dates reach the float
        // below instead of raising ValueError.
        if (date.year >= 1 && date.year <= 9999) {
            if (cell.kind == host::CellKind::Date)
                return steal(PyDate_FromDate(int(date.year), int(date.month), int(date.day)));
            return steal(PyDateTime_FromDateAndTime(int(date.year), int(date.month), int(date.day), hour, minute,
                                                    second, micro));
        }
    }
    return py::float_(cell.number); // no calendar holds it
}

} // namespace

py::object cellValue(const ReadSheet& sheet, const host::Cell& cell) {
    switch (cell.kind) {
    case host::CellKind::Text: return text(sheet.sheet.text(cell));
    case host::CellKind::Number: return py::float_(cell.number);
    case host::CellKind::Boolean: return py::bool_(cell.number != 0);
    // Every kind not listed above is read as days counted from the sheet's date base.
    default: return temporal(cell, sheet.dateBase);
    }
}

std::optional<int64_t> nanoseconds(const host::Cell& cell, int64_t dateBase) {
    const std::optional<host::DayAndTime> split = host::splitDays(cell.number, dateBase);
    if (!split) return std::nullopt;
    const int64_t day = split->julianDay - kUnixEpochJulianDay;
    // This check comes before the multiplication: 106,000 days are about 9.16e18 ns, under the
    // int64 limit of about 9.22e18. The column builder dereferences the result unchecked, relying
    // on its survey having had a value for the same cell and base.
    if (day <= -kNanosecondDays || day >= kNanosecondDays) return std::nullopt;
    const int64_t ms = cell.kind == host::CellKind::Date ? 0 : split->millisOfDay;
    // 2 January 1970 at 06:00 is day 1 plus 21,600,000 ms, or 108,000,000,000,000 ns.
    return (day * kMillisPerDay + ms) * 1'000'000;
}

namespace {

// Two or more digits from at, as a number; -1 when they are not digits.
int digitsAt(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A property date as ISO 8601 (YYYY-MM-DD, or with THH:MM:SS) as a
// datetime.date or datetime.datetime; the text itself when Python's
// calendar cannot hold it.
py::object propertyDate(const std::string& iso) {
    if (host::isIsoPropertyDate(iso)) {
        const int year = digitsAt(iso, 0, 4), month = digitsAt(iso, 5, 2), day = digitsAt(iso, 8, 2);
        if (year >= 1) {
            PyObject* made = iso.size() == 10 ? PyDate_FromDate(year, month, day)
                                              : PyDateTime_FromDateAndTime(year, month, day, digitsAt(iso, 11, 2),
                                                                           digitsAt(iso, 14, 2), digitsAt(iso, 17, 2), 0);
            // Python itself checks month, day and time, and a failed call leaves an error pending.
            // It must be cleared before the text is returned, or it would surface in later calls.
            if (made) return steal(made);
            PyErr_Clear(); // a field out of its range: kept as the text
        }
    }
    return text(iso);
}

// An editing time, HH:MM:SS with as many hours as it takes, as a
// datetime.timedelta; any other text as it is.
py::object propertyDuration(const std::string& value) {
    const size_t colon = value.find(':');
    // Accepts one to six hour digits followed by exactly ":MM:SS". The size test comes before the
    // index, keeping it in bounds, and six digits keep the hours within an int.
    if (colon == std::string::npos || colon == 0 || colon > 6 || value.size() != colon + 6 || value[colon + 3] != ':')
        return text(value);
    const int hours = digitsAt(value, 0, colon), minutes = digitsAt(value, colon + 1, 2),
              seconds = digitsAt(value, colon + 4, 2);
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return text(value);
    // "30:15:20" becomes one day and 6 * 3600 + 15 * 60 + 20 = 22,520 seconds.
    return steal(PyDelta_FromDSU(hours / 24, (hours % 24) * 3600 + minutes * 60 + seconds, 0));
}

// The type of the property a key of the properties names.
host::PropertyType typeOfKey(const host::DocumentSummary& summary, const std::string& key) {
    // Properties without a known name are skipped, and a key that matches none counts as text.
    for (const host::Property& p : summary.properties)
        if (const host::PropertyName* name = host::propertyName(p.id); name && key == name->key) return name->type;
    return host::PropertyType::Text;
}

} // namespace

void initPythonValues() {
    PyDateTime_IMPORT;
    // A failed import leaves the pointer null with the Python error set, which is thrown here.
    if (!PyDateTimeAPI) throw py::error_already_set();
}

py::dict propertiesDict(const host::DocumentSummary& summary) {
    py::dict out;
    host::forEachPropertyEntry(
        summary,
        [&](const std::string& key, const std::string& value, bool integer) {
            py::object typed;
            if (integer) {
                // Entries flagged as integers must hold text that std::stol can parse; it throws
                // otherwise.
                typed = py::int_(std::stol(value));
            } else {
                switch (typeOfKey(summary, key)) {
                case host::PropertyType::Date: typed = propertyDate(value); break;
                case host::PropertyType::Duration: typed = propertyDuration(value); break;
                default: typed = text(value);
                }
            }
            // A key that comes twice keeps its last value.
            out[text(key)] = typed;
        },
        [&](const std::vector<const host::Property*>& fields) {
            py::list list;
            for (const host::Property* field : fields) {
                py::dict entry;
                entry["name"] = text(field->name);
                entry["value"] = text(field->value);
                list.append(entry);
            }
            out["user_fields"] = list;
        });
    return out;
}

py::list versionsList(const host::DocumentSummary& summary) {
    py::list out;
    for (const host::Version& version : summary.versions) {
        py::dict entry;
        entry["author"] = text(version.author);
        entry["comment"] = text(version.comment);
        const auto iso = host::isoFromPropertyDate(version.date);
        // Three outcomes: a date that converts to ISO goes the way of property dates, an empty one
        // becomes None, and any other keeps its raw text.
        entry["date"] = iso ? propertyDate(*iso) : version.date.empty() ? py::object(py::none()) : text(version.date);
        out.append(entry);
    }
    return out;
}

} // namespace sdc::python
