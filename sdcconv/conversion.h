// Converting one document: the filter's run into a writer, and every way it
// can fail said in words, with the file's name.
#pragma once

#include "command_line.h"
#include "csv_writer.h"
#include "file_naming.h"
#include "output_directory.h"
#include "progress.h"

#include "host/sinks/shown_cells.h"
#include "host/values/character_set.h"
#include "host/driver/driver.h"

#include <filesystem>
#include <optional>
#include <string>

namespace host = sdc::host;

namespace sdc::conv {

enum ExitStatus { kExitOk = 0, kExitInputFailed = 1, kExitUsage = 2, kExitFromDamaged = 3 };

// How one document went. Kept: -n found its output there already and kept it.
enum class Converted { No, Yes, FromDamaged, Kept };

struct Settings {
    OutputFormat format = OutputFormat::Csv;
    CsvOptions csv;
    SheetChoice sheet;
    bool allSheets = false;
    const host::CharacterSet* forcedCharacters = nullptr; // --encoding, else what the document records
    bool quiet = false;
    bool namesInputs = false; // the outputs of several inputs follow each other: a listing's lines name their input
    Existing existing = Existing::Replace; // -n keeps a file already there
    std::optional<uint64_t> maxOutput;     // --max-output: bytes one document may write, 0 for no limit; nothing: outputLimit's default
    uint64_t maxMemory = 0;                 // --max-memory: bytes a document may hold; 0 for no limit
    bool salvage = false; // damaged files give what is left of them
    bool embeddedObjects = true; // the filter reports the objects on the sheets (host option 118)
    // --as-shown: numbers through their formats, in this language (null:
    // the document's own); none without it.
    std::optional<host::ShownLanguage> shown;
    host::DriverOptions driver;
};

struct Job {
    std::string input;
    std::filesystem::path output; // the file, or the directory for --all-sheets; empty: standard output
    std::shared_ptr<const OutputDirectory> directory; // where output lies, opened; null for standard output
    std::string name;                                 // the output file's name in it; empty for --all-sheets
    std::string stem;             // --all-sheets: the start of every file name
    uint64_t size = 0;            // of the input, for the progress bar
};

// Converts one document; reports failures and notes through progress, each
// as "sdcconv: FILE: what".
Converted convertDocument(const host::FilterLibrary& filter, const Settings& settings, const Job& job,
                     NameRegistry& names, Progress& progress);

} // namespace sdc::conv
