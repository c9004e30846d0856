// sdcfilter._native: the documents as the host reads them, handed to Python.
// Reading and converting run without the interpreter's lock; Python objects
// are made afterwards, from the cells kept.
#include "document_read.h"
#include "object_records.h"
#include "python_values.h"
#include "sheet_values.h"

#include "batch.h"
#include "command_line.h"
#include "conversion.h"
#include "output_budget.h"
#include "usable_cpus.h"

#include "host/driver/document_reading.h"
#include "host/values/pod_array.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace py = pybind11;

namespace sdc::python {

namespace {

// The word for a problem's kind in the tuples that read and convert return. Other, and a value
// outside the enumeration, leave the switch and give "error". There is no default label, so a
// compiler that warns about unhandled enumerators points here when a kind is added.
const char* kindName(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::None: return "ok";
    case ProblemKind::NotFound: return "not_found";
    case ProblemKind::Unreadable: return "unreadable";
    case ProblemKind::NotCalcDocument: return "not_calc_document";
    case ProblemKind::Protected: return "protected";
    case ProblemKind::NoCells: return "no_cells";
    case ProblemKind::Damaged: return "damaged";
    case ProblemKind::Output: return "output";
    case ProblemKind::OutOfMemory: return "out_of_memory";
    case ProblemKind::MemoryLimit: return "memory_limit";
    case ProblemKind::Other: break;
    }
    return "error";
}

// Turns the Python arguments into a ReadRequest while the interpreter's lock is held, reads
// without it, then builds the tuple (document, kind, message, sheet names). An unknown encoding or
// a sheet number out of range raises; a document that readDocument reports a problem for comes
// back as None with its kind and words.
py::tuple readForPython(Reader& reader, const std::string& path, bool cellFormats, const std::string& encoding,
                        const py::object& sheet, uint64_t maxMemory) {
    ReadRequest request;
    request.path = path;
    request.cellFormats = cellFormats;
    request.maxMemory = maxMemory;
    // Declared at function level because the request keeps only a pointer to it, and that pointer
    // must stay valid until the read is over. With an empty encoding the pointer stays null.
    std::optional<host::CharacterSet> forced;
    if (!encoding.empty()) {
        std::string problem;
        forced = host::characterSetNamed(encoding, &problem);
        if (!forced) throw py::value_error(problem);
        request.forcedCharacters = &*forced;
    }
    // The type decides: "2" asks for a sheet of that name, 2 for the third sheet, and None leaves
    // both fields unset, so the whole document is read.
    if (py::isinstance<py::str>(sheet)) {
        request.sheetName = sheet.cast<std::string>();
    } else if (!sheet.is_none()) {
        // Cast to 64 bits first, so that -1 or 4294967296 arrives unchanged and is refused, where
        // a narrowing to 32 bits would turn them into 4294967295 and 0.
        const auto index = sheet.cast<int64_t>();
        if (index < 0 || index > UINT32_MAX) throw py::index_error("sheet numbers count from 0");
        request.sheetIndex = static_cast<uint32_t>(index);
    }
    // Shared from the start: the Document class uses a shared_ptr holder, so Python takes over
    // this very object without a copy.
    auto document = std::make_shared<ReadDocument>();
    Problem problem;
    {
        // No Python object may be touched until this block ends and the lock is taken again; the
        // request holds plain C++ values by now.
        py::gil_scoped_release unlocked;
        problem = readDocument(reader, request, *document);
    }
    // Whatever was collected before the problem is dropped with the document.
    if (problem) return py::make_tuple(py::none(), kindName(problem.kind), problem.text, py::list());
    if (!document->chosenSheetFound) {
        conv::SheetChoice choice;
        if (request.sheetIndex) choice.number = *request.sheetIndex; // as Python counts them
        if (request.sheetName) choice.name = *request.sheetName;
        return py::make_tuple(py::none(), "no_sheet", conv::missingSheetMessage(choice, document->sheetNames),
                              document->sheetNames);
    }
    return py::make_tuple(document, "ok", "", py::list());
}

// The lines a conversion reported, as they came.
class CapturedMessages {
public:
    CapturedMessages() : file_(open_memstream(&text_, &size_)) {
        if (!file_) throw std::bad_alloc();
    }
    ~CapturedMessages() {
        // Closed before the buffer is freed: closing flushes and may still move the buffer, so
        // text_ is final only afterwards.
        if (file_) std::fclose(file_);
        std::free(text_);
    }
    std::FILE* file() { return file_; }
    // Each line, without "sdcconv: INPUT: " where it starts so.
    std::vector<std::string> lines(const std::string& input) {
        // open_memstream brings text_ and size_ up to date only on a flush or close.
        std::fflush(file_);
        std::vector<std::string> out;
        const std::string prefix = "sdcconv: " + input + ": ";
        std::string_view rest(text_ ? text_ : "", size_);
        while (!rest.empty()) {
            // An empty line in the middle is kept and a last line needs no newline: "a\n\nb" gives
            // "a", "" and "b", while "a\n" gives just "a".
            const size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
            out.emplace_back(line);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        return out;
    }

private:
    // These two must stand before file_. Members are initialised in this order, and setting them
    // after open_memstream had been given their addresses could wipe what it stored there.
    char* text_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Holds plain C++ strings, so it can be filled without the interpreter's lock and turned into a
// tuple once the lock is back.
struct ConvertOutcome {
    std::string kind = "ok";
    std::vector<std::string> lines;
};

// One sdcconv run over its arguments, for one input. kind is "ok",
// "salvaged" (converted from a damaged file), the kind of what stopped it,
// or "usage" for arguments sdcconv refuses; lines are what sdcconv would
// print for it. Runs without the interpreter.
ConvertOutcome convertOne(Reader& reader, const std::vector<std::string>& arguments) {
    using namespace conv;
    ConvertOutcome outcome;
    std::string usage;
    // Parsing, settings and planning follow one another, each running only if the step before gave
    // a value. Words left in usage end the run before anything is converted.
    const auto line = parseCommandLine(arguments, usage);
    std::optional<host::CharacterSet> forced;
    std::optional<Settings> settings;
    if (line) settings = settingsFor(*line, forced, usage);
    NameRegistry names;
    std::optional<std::vector<Job>> jobs;
    ExitStatus status = kExitOk;
    if (settings) jobs = planJobs(*line, names, usage, status);
    // No job is refused as well as two or more, since the outcome has room for one kind and the
    // lines are stripped of one input's name.
    if (jobs && jobs->size() != 1) usage = "one input at a time";
    if (!usage.empty()) return {"usage", {usage}};

    const Job& job = jobs->front();
    settings->csv.sheetThreads = sheetThreadsBeside(1, 1);
    CapturedMessages messages;
    Converted converted;
    {
        // The progress and the pass both end with this block: before the messages are collected,
        // and before the second read below takes a pass of its own from the same gate.
        Progress progress(messages.file(), Progress::Style::None, 0, 1);
        const OptionGate::Pass pass(reader.options, optionsFor(*line));
        converted = convertDocument(reader.filter, *settings, job, names, progress);
    }
    outcome.lines = messages.lines(job.input);
    if (converted == Converted::FromDamaged) {
        outcome.kind = "salvaged";
    } else if (converted == Converted::No) {
        // What kind of failure it was: the document read again the same
        // way tells; one that reads failed at its output.
        ReadRequest request;
        request.path = job.input;
        request.cellFormats = line->cellFormatsOn();
        request.forcedCharacters = settings->forcedCharacters;
        request.maxMemory = settings->maxMemory;
        // Only the Problem matters here. No sheet is chosen in the request, so the whole document
        // is read again, and a failed conversion costs that extra read under the same memory
        // limit.
        ReadDocument ignored;
        const Problem problem = readDocument(reader, request, ignored);
        outcome.kind = problem ? kindName(problem.kind) : "output";
    }
    return outcome;
}

// pybind11 has already converted the arguments to C++ strings, so the part without the lock
// touches nothing of Python's.
py::tuple convertForPython(Reader& reader, const std::vector<std::string>& arguments) {
    ConvertOutcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = convertOne(reader, arguments);
    }
    return py::make_tuple(outcome.kind, outcome.lines);
}

// Several conversions in one call: a batch's worker lets go of the
// interpreter once for all of them, not once for each.
py::list convertManyForPython(Reader& reader, const std::vector<std::vector<std::string>>& runs) {
    // Gathered in C++ first, because a Python list cannot be extended while the lock is released.
    std::vector<ConvertOutcome> outcomes;
    {
        py::gil_scoped_release unlocked;
        // A document's large arrays serve the next, as sdcconv's workers keep
        // them: threads converting side by side change the address space
        // less.
        host::keepLargeBlocks(size_t(256) << 20);
        // The destructor sets the limit back to 0 even when a conversion throws. Until then up to
        // 268,435,456 bytes (256 << 20) is the figure given to keepLargeBlocks.
        struct Forget {
            ~Forget() { host::keepLargeBlocks(0); }
        } forget;
        // A run that fails adds an outcome with its own kind and the next one still goes ahead, so
        // the results match the runs in number and order. An exception that escapes convertOne
        // ends the whole call.
        for (const auto& arguments : runs) outcomes.push_back(convertOne(reader, arguments));
    }
    py::list out;
    for (const ConvertOutcome& outcome : outcomes) out.append(py::make_tuple(outcome.kind, outcome.lines));
    return out;
}

// Where sdcconv would put the output of each input of its arguments (a
// batch into a directory); the directory is made. Raises ValueError for
// arguments it refuses.
// A size as sdcconv's --max-memory takes it: bytes, or with K, M, G or T.
uint64_t sizeForPython(const std::string& text) {
    const auto size = conv::parseSize(text);
    // Tests whether there is a value, not whether it is zero, so a parsed size of 0 is returned
    // and not refused.
    if (!size) throw py::value_error("a size is a number of bytes, or one such as 500M or 2G, not '" + text + "'");
    return *size;
}

// Plans the way convertOne does, but accepts any number of jobs and converts none of them. The
// paths come back in the order of the jobs.
std::vector<std::string> planForPython(const std::vector<std::string>& arguments) {
    std::string usage;
    const auto line = conv::parseCommandLine(arguments, usage);
    conv::NameRegistry names;
    std::optional<std::vector<conv::Job>> jobs;
    conv::ExitStatus status = conv::kExitOk;
    if (line) jobs = conv::planJobs(*line, names, usage, status);
    // Arguments that fail to parse leave jobs unset too, so both kinds of refusal are raised here
    // with the words in usage.
    if (!jobs) throw py::value_error(usage);
    std::vector<std::string> outputs;
    for (const conv::Job& job : *jobs) outputs.push_back(job.output.string());
    return outputs;
}

} // namespace

} // namespace sdc::python

// Runs when Python imports the module. Document and Sheet have no constructor here: Python gets a
// Document from Reader.read and its Sheets from Document.sheets.
PYBIND11_MODULE(_native, m) {
    using namespace sdc::python;
    m.doc() = "The host's reader of StarOffice Calc documents, for the sdcfilter package.";
    initPythonValues();

    // A document that would pass its memory limit: args (the limit in bytes,).
    static py::exception<sdc::host::MemoryLimitError> memoryLimit(m, "MemoryLimitExceeded", PyExc_MemoryError);
    // Catches only the memory limit's error; any other leaves the rethrow and goes on to
    // pybind11's other translators. The lambda can use memoryLimit without a capture because that
    // is static. readDocument reports this error as a kind, so the translator serves the calls it
    // escapes from. As a subclass of MemoryError it is also caught by handlers for that.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const sdc::host::MemoryLimitError& error) {
            // A tuple given as the value becomes the exception's args, so Python finds the limit
            // in args[0].
            PyErr_SetObject(memoryLimit.ptr(), py::make_tuple(error.limit).ptr());
        }
    });

    // The three methods let go of the interpreter's lock while they work, so several Python
    // threads can be inside one Reader at once, sharing its filter and its option gate.
    py::class_<Reader>(m, "Reader")
        .def(py::init<const std::string&>(), py::arg("filter_path"))
        .def("read", &readForPython, py::arg("path"), py::arg("cell_formats"), py::arg("encoding"),
             py::arg("sheet"), py::arg("max_memory"), "Reads a document: (document or None, kind, message, the sheet names when the sheet asked for is "
             "not among them).")
        .def("convert", &convertForPython, py::arg("arguments"),
             "Runs sdcconv over its arguments, for one input: (kind, the lines it reports).")
        .def("convert_many", &convertManyForPython, py::arg("runs"),
             "convert for each argument list, in one call: [(kind, lines)].");

    m.def("plan_outputs", &planForPython, py::arg("arguments"),
          "The output file sdcconv gives each input of its arguments, in order.");
    m.def("usable_cpus", &sdc::conv::usableCpus,
          "The CPUs this process may run on (its affinity, within a cgroup's quota), as sdcconv -j 0 counts them.");
    m.def("parse_size", &sizeForPython, py::arg("text"), "A size such as 500M or 2G in bytes.");
    // Wrapped in a lambda so that the share is worked out at each call, not fixed at import.
    m.def("default_memory_limit", [] { return sdc::conv::memoryShare(1); },
          "What one document may hold unless told: half of the memory of the machine, as sdcconv has it.");

    // The properties are built again at each access, so a caller that uses one repeatedly should
    // keep the result. The list from sheets is new each time, but its entries are the same shared
    // sheets.
    py::class_<ReadDocument, std::shared_ptr<ReadDocument>>(m, "Document")
        .def_property_readonly("properties", [](const ReadDocument& d) { return propertiesDict(d.summary); })
        .def_readonly("incomplete", &ReadDocument::incomplete, "What could not be read of the sheets read, in words.")
        .def_property_readonly("versions", [](const ReadDocument& d) { return versionsList(d.summary); })
        .def_property_readonly("objects", [](const ReadDocument& d) { return objectRecords(d.objects); })
        .def_property_readonly("object_notes", [](const ReadDocument& d) { return d.objects.all().notes; })
        .def_property_readonly("sheets", [](const ReadDocument& d) { return d.sheets; });

    // Held by shared_ptr, and each sheet shares the document's memory budget, so a Sheet stays
    // usable after Python has dropped its Document.
    py::class_<ReadSheet, std::shared_ptr<ReadSheet>>(m, "Sheet")
        .def_property_readonly("name", [](const ReadSheet& s) { return s.sheet.name; })
        .def_property_readonly("index", [](const ReadSheet& s) { return s.sheet.index; })
        .def_property_readonly("row_count", [](const ReadSheet& s) { return s.sheet.rows; })
        .def_property_readonly("column_count", [](const ReadSheet& s) { return s.sheet.columns; })
        .def("rows", [](const ReadSheet& s) { return sheetRows(s, Counted::WithTheDocument); },
             "Every row, each as long as the sheet is wide; they count in the document's memory for as long "
             "as it is read.")
        .def(
            "columns",
            [](const ReadSheet& s, std::optional<uint32_t> header, bool kept) {
                // The flag picks how long the values are charged to the budget; rows offers no
                // such choice and charges them with the document.
                return sheetColumns(s, header, kept ? Counted::WithTheDocument : Counted::WhileMade);
            },
            py::arg("header"), py::arg("kept"),
            "The columns below the header row (None: no header): [(header value, values)], numbers as "
            "float64, dates as datetime64[ns] where a column holds only dates, other columns as objects. "
            "kept: they count in the document's memory for as long as it is read, not only while made.")
        .def("column_types", &sheetColumnTypes, py::arg("header"),
             "[(header value, dtype name or None for a column without values)] as columns would make them.");
}
