// A whole document, or one chosen sheet of it, read into memory for Python:
// the sheets as the grid sink rebuilds them, and the summary. Nothing here
// touches Python, so it runs without the interpreter's lock.
#pragma once

#include "option_gate.h"

#include "object_sheets.h"

#include "host/values/character_set.h"
#include "host/values/memory_budget.h"
#include "host/driver/driver.h"
#include "host/driver/read_problem.h"
#include "host/driver/filter_library.h"
#include "host/sinks/grid_sink.h"
#include "host/streams/storage_error.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdc::python {

// What stops a document, as Python callers sort failures: the host's kinds.
using ProblemKind = host::ProblemKind;

struct Problem {
    ProblemKind kind = ProblemKind::None;
    std::string text; // sdcconv's words, without the file's name
    explicit operator bool() const { return kind != ProblemKind::None; }
};

struct ReadSheet {
    host::Sheet sheet;
    int64_t dateBase = host::kDefaultDateBase;
    // The document's budget: its sheets, and the Python values made of them.
    std::shared_ptr<host::MemoryBudget> memory;
};

struct ReadDocument {
    std::shared_ptr<host::MemoryBudget> memory = std::make_shared<host::MemoryBudget>();
    host::DocumentSummary summary;
    std::vector<std::shared_ptr<ReadSheet>> sheets; // those kept, in document order
    std::vector<std::string> sheetNames;            // every sheet the filter reported
    conv::ObjectSheets objects;                     // the objects on the sheets, and where they stand
    bool chosenSheetFound = true;
    // What of the sheets read could not be read (cells outside a sheet's
    // size, sheets past those the filter indexes), as sdcconv warns of it.
    std::vector<std::string> incomplete;
};

struct ReadRequest {
    std::string path;
    bool cellFormats = true;
    const host::CharacterSet* forcedCharacters = nullptr;
    // Only this sheet (from 0 among all, or by name); every sheet when neither is given.
    std::optional<uint32_t> sheetIndex;
    std::optional<std::string> sheetName;
    uint64_t maxMemory = 0; // bytes the document may hold, its Python values too; 0: no limit
};

// The filter and what every read and conversion shares.
struct Reader {
    explicit Reader(const std::string& filterPath) : filter(filterPath) {}
    host::FilterLibrary filter;
    OptionGate options;
};

// Reads the document; what stopped it, or no problem.
Problem readDocument(Reader& reader, const ReadRequest& request, ReadDocument& out);

} // namespace sdc::python
