#include "sheet_values.h"

#include "python_values.h"

#include <pybind11/numpy.h>

#include <Python.h>

#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace sdc::python {

namespace {

// What numpy's datetime64 takes for "no date".
constexpr int64_t kNotATime = std::numeric_limits<int64_t>::min();
// Texts from this long on may be kept once for many cells (the grid sink
// shares them from the same length on): their str is made once.
constexpr uint32_t kSharedTextFrom = 32;
// A list object with its collector's header, and an array object, beside
// their slots; what pandas' frame and its index take beside the columns
// (16,000 small frames took 50 MB).
constexpr uint64_t kListBytes = 72, kArrayBytes = 112, kFrameBytes = 4096;

// The memory an object takes, as the interpreter's allocator hands it out.
uint64_t objectBytes(PyObject* object) {
    uint64_t bytes;
    if (PyUnicode_Check(object))
        bytes = (PyUnicode_IS_ASCII(object) ? sizeof(PyASCIIObject) : sizeof(PyCompactUnicodeObject)) +
                uint64_t(PyUnicode_GET_LENGTH(object) + 1) * PyUnicode_KIND(object);
    else if (object == Py_True || object == Py_False)
        return 0; // shared by every cell
    else
        bytes = uint64_t(Py_TYPE(object)->tp_basicsize);
    return (bytes + 15) & ~uint64_t(15);
}

// Makes the values of one sheet and counts them in its document's budget.
class ValueMaker {
public:
    ValueMaker(const ReadSheet& sheet, Counted counted)
        : sheet_(sheet), budget_(*sheet.memory), counted_(counted), exceptions_(std::uncaught_exceptions()) {}
    ~ValueMaker() {
        // Values that are gone, or that count only while made, stop counting.
        if (counted_ == Counted::WhileMade || std::uncaught_exceptions() > exceptions_) budget_.giveBack(bytes_);
    }
    ValueMaker(const ValueMaker&) = delete;
    ValueMaker& operator=(const ValueMaker&) = delete;

    // n bytes more; MemoryLimitError past the limit.
    void count(uint64_t n) {
        budget_.keep(n);
        bytes_ += n;
    }

    // A new reference to the cell's value.
    PyObject* value(const host::Cell& cell) {
        if (cell.kind == host::CellKind::Text && cell.text.length >= kSharedTextFrom) {
            const uint64_t key = uint64_t(cell.text.offset) << 32 | cell.text.length;
            const auto [at, fresh] = texts_.try_emplace(key);
            if (fresh) {
                at->second = cellValue(sheet_, cell);
                count(objectBytes(at->second.ptr()));
            }
            return at->second.inc_ref().ptr();
        }
        py::object made = cellValue(sheet_, cell);
        count(objectBytes(made.ptr()));
        return made.release().ptr();
    }

    // The name a header cell gives its column.
    py::object headerName(const host::Cell& cell) {
        // A number that is whole names its column as an int, as spreadsheets show it.
        if (cell.kind == host::CellKind::Number && std::isfinite(cell.number) && cell.number == std::trunc(cell.number) &&
            std::fabs(cell.number) < 1e15) {
            py::object name = py::int_(static_cast<int64_t>(cell.number));
            count(objectBytes(name.ptr()));
            return name;
        }
        return steal(value(cell));
    }

private:
    const ReadSheet& sheet_;
    host::MemoryBudget& budget_;
    Counted counted_;
    int exceptions_;
    uint64_t bytes_ = 0;
    std::unordered_map<uint64_t, py::object> texts_; // by place and length in the sheet's text store
};

// As wide as the sheet says, or as its cells reach.
uint32_t widthOf(const host::Sheet& sheet) {
    uint32_t width = sheet.columns;
    for (const host::Cell& cell : sheet.cells())
        if (cell.column >= width) width = cell.column + 1u;
    return width;
}

enum ColumnHolds : uint8_t { kNumbers = 1, kDates = 2, kOthers = 4 };

// What each column holds below the header, which decides its type, and the
// header row's cells, which name the columns.
struct ColumnSurvey {
    uint32_t width = 0, first = 0; // the first row of values
    size_t length = 0;             // rows of values
    std::vector<uint8_t> holds;
    std::vector<const host::Cell*> names;
};

ColumnSurvey surveyColumns(const ReadSheet& sheet, std::optional<uint32_t> header) {
    const host::Sheet& s = sheet.sheet;
    ColumnSurvey survey;
    survey.width = widthOf(s);
    survey.first = header ? *header + 1 : 0;
    survey.length = s.rows > survey.first ? s.rows - survey.first : 0;
    survey.holds.assign(survey.width, 0);
    survey.names.assign(survey.width, nullptr);
    s.forEachRow([&](uint32_t r, std::span<const host::Cell* const> cells) {
        if (header && r == *header)
            for (const host::Cell* cell : cells) survey.names[cell->column] = cell;
        if (r < survey.first) return;
        for (const host::Cell* cell : cells) {
            const host::CellKind kind = cell->kind;
            if (kind == host::CellKind::Number)
                survey.holds[cell->column] |= kNumbers;
            else if ((kind == host::CellKind::Date || kind == host::CellKind::DateTime) &&
                     nanoseconds(*cell, sheet.dateBase))
                survey.holds[cell->column] |= kDates;
            else
                survey.holds[cell->column] |= kOthers;
        }
    });
    return survey;
}

bool holdsNumbersOnly(uint8_t holds) { return (holds & ~kNumbers) == 0; }

py::array objectColumn(size_t length, PyObject* missing) {
    py::array column(py::dtype("O"), std::vector<py::ssize_t>{py::ssize_t(length)});
    auto** slots = static_cast<PyObject**>(column.mutable_data());
    for (size_t i = 0; i < length; ++i) {
        Py_INCREF(missing);
        Py_XSETREF(slots[i], missing);
    }
    return column;
}

} // namespace

py::list sheetRows(const ReadSheet& sheet, Counted counted) {
    ValueMaker values(sheet, counted);
    const uint32_t width = widthOf(sheet.sheet);
    const uint64_t rowBytes = kListBytes + uint64_t(width) * sizeof(PyObject*);
    values.count(kListBytes + uint64_t(sheet.sheet.rows) * (sizeof(PyObject*) + rowBytes));
    py::list rows = steal(PyList_New(sheet.sheet.rows));
    sheet.sheet.forEachRow([&](uint32_t r, std::span<const host::Cell* const> cells) {
        PyObject* row = PyList_New(width);
        if (!row) throw py::error_already_set();
        for (uint32_t c = 0; c < width; ++c) {
            Py_INCREF(Py_None);
            PyList_SET_ITEM(row, c, Py_None);
        }
        PyList_SET_ITEM(rows.ptr(), r, row);
        for (const host::Cell* cell : cells) Py_SETREF(PyList_GET_ITEM(row, cell->column), values.value(*cell));
    });
    return rows;
}

py::list sheetColumns(const ReadSheet& sheet, std::optional<uint32_t> header, Counted counted) {
    ValueMaker values(sheet, counted);
    const ColumnSurvey survey = surveyColumns(sheet, header);
    const uint32_t width = survey.width;
    const size_t length = survey.length;
    values.count(kFrameBytes + 2 * uint64_t(width) * (kArrayBytes + length * 8));

    const py::object nan = py::float_(std::numeric_limits<double>::quiet_NaN());
    std::vector<py::array> columns(width);
    std::vector<double*> numbers(width, nullptr);
    std::vector<int64_t*> dates(width, nullptr);
    std::vector<PyObject**> objects(width, nullptr);
    for (uint32_t c = 0; c < width; ++c) {
        if (holdsNumbersOnly(survey.holds[c])) {
            py::array_t<double> column(length);
            numbers[c] = column.mutable_data();
            std::fill_n(numbers[c], length, std::numeric_limits<double>::quiet_NaN());
            columns[c] = std::move(column);
        } else if (survey.holds[c] == kDates) {
            py::array column(py::dtype("datetime64[ns]"), std::vector<py::ssize_t>{py::ssize_t(length)});
            dates[c] = static_cast<int64_t*>(column.mutable_data());
            std::fill_n(dates[c], length, kNotATime);
            columns[c] = std::move(column);
        } else {
            columns[c] = objectColumn(length, nan.ptr());
            objects[c] = static_cast<PyObject**>(columns[c].mutable_data());
        }
    }
    sheet.sheet.forEachRow([&](uint32_t r, std::span<const host::Cell* const> cells) {
        if (r < survey.first) return;
        const size_t at = r - survey.first;
        for (const host::Cell* cell : cells) {
            const uint16_t c = cell->column;
            if (numbers[c])
                numbers[c][at] = cell->number;
            else if (dates[c])
                dates[c][at] = *nanoseconds(*cell, sheet.dateBase);
            else
                Py_SETREF(objects[c][at], values.value(*cell));
        }
    });

    py::list out;
    for (uint32_t c = 0; c < width; ++c) {
        const host::Cell* named = survey.names[c];
        out.append(py::make_tuple(named ? values.headerName(*named) : py::none(), columns[c]));
    }
    return out;
}

py::list sheetColumnTypes(const ReadSheet& sheet, std::optional<uint32_t> header) {
    ValueMaker values(sheet, Counted::WhileMade);
    const ColumnSurvey survey = surveyColumns(sheet, header);
    py::list out;
    for (uint32_t c = 0; c < survey.width; ++c) {
        const uint8_t holds = survey.holds[c];
        const char* dtype = holds == 0                 ? nullptr
                            : holdsNumbersOnly(holds) ? "float64"
                            : holds == kDates         ? "datetime64[ns]"
                                                      : "object";
        py::object type = dtype ? py::object(py::str(dtype)) : py::object(py::none());
        const host::Cell* named = survey.names[c];
        out.append(py::make_tuple(named ? values.headerName(*named) : py::none(), type));
    }
    return out;
}

} // namespace sdc::python
