// Every output format, one row each: its name on the command line, the
// extension of its files, what it can hold, and the writer that makes it.
// A new format is a value of OutputFormat and a row in output_formats.cpp.
#pragma once

#include "host/values/memory_budget.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sdc::conv {

enum class OutputFormat { Csv, Tsv, Json, Xlsx, Ods, Info, Trace, SheetList };

struct Settings;
struct Job;
class NameRegistry;
class OutputTarget;
class DocumentWriter;
class OutputBudget;

// What a writer is made from, for one document.
struct WriterContext {
    const Settings& settings;
    const Job& job;
    NameRegistry& names;
    std::string fileName;     // the input's, without its directory
    std::string characterSet; // the set the texts are read in, and why
    const std::vector<std::string>& damage; // what a salvage found wrong and how it got each stream; empty for a sound file
    // The job's output (a file, or standard output), made when a writer asks.
    std::function<OutputTarget&()> target;
    OutputBudget* budget; // --max-output, or null
    host::MemoryBudget& memory; // --max-memory: what the writer keeps counts in it
};

struct FormatRow {
    OutputFormat format;
    const char* name;      // -f NAME
    const char* extension; // of its files, without the dot
    bool oneSheet;         // holds one sheet: --sheet, --all-sheets, --delimiter and --crlf apply
    char delimiter;        // between fields, for a format of one sheet
    bool escapes;          // a field's special bytes escaped with backslashes, not quoted
    bool needsFile;        // cannot go to standard output
    bool follows;          // the outputs of several documents may follow each other on standard output
    bool cellFormats;      // dates and times from the formats of constant cells, unless told
    bool chosenByName;     // -o NAME.extension chooses it (a .txt is no format's own: -f says which)
    std::unique_ptr<DocumentWriter> (*makeWriter)(WriterContext& context);
};

std::span<const FormatRow> formatRows();
const FormatRow& formatRow(OutputFormat format);
std::optional<OutputFormat> formatNamed(const std::string& name);
// The format a file name's extension stands for.
std::optional<OutputFormat> formatOfFileName(const std::string& path);
// Whether the name ends in the extension of any format's files (.txt too).
bool hasOutputExtension(const std::string& path);
// "csv, tsv, ...", for help and errors.
std::string formatNames();

inline const char* formatName(OutputFormat format) { return formatRow(format).name; }
inline const char* formatExtension(OutputFormat format) { return formatRow(format).extension; }

} // namespace sdc::conv
