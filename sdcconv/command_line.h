// The command line of sdcconv: what to convert, to which format, where.
#pragma once

#include "output_formats.h"

#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

struct CommandLine {
    enum class Action { Convert, ShowVersion, ShowHelp, Clean } action = Action::Convert;
    std::vector<std::string> inputs; // the documents; for --clean, the folders
    std::optional<OutputFormat> format; // -f; else from -o's extension; else csv
    std::string output;                 // -o, empty for standard output
    std::optional<std::string> sheet;   // --sheet NAME|NUMBER
    bool allSheets = false;
    std::optional<char> delimiter;
    bool crlf = false;
    bool formulas = false; // csv and tsv: expressions instead of the values they computed
    std::optional<std::string> encoding;
    std::optional<bool> cellFormats; // --cell-formats / --no-cell-formats
    std::optional<bool> workbookCalls; // --workbook-calls / --no-workbook-calls
    bool textCalls = false;            // --text-calls: OutText in the trace too
    unsigned jobs = 1;               // 0: one per CPU the process may run on
    enum class Progress { Auto, Always, Never } progress = Progress::Auto;
    bool quiet = false;      // -q: no notes, and no progress bar unless --progress
    std::string dateFormat; // --date-format: strftime pattern for csv and tsv dates
    bool noClobber = false; // -n: never replace an existing output
    std::optional<uint64_t> maxOutput; // --max-output SIZE in bytes, 0 for no limit; nothing: in proportion to the input
    uint64_t maxMemory = 0; // --max-memory SIZE in bytes; 0 for the default share of the machine's
    bool salvage = false; // --salvage: recover what is left of damaged files
    bool asShown = false; // --as-shown: numbers as the document shows them (csv, tsv, json)
    std::string locale;   // --locale: the language of names and system formats; empty: English

    // The format in force: -f, else -o's extension, else csv.
    OutputFormat effectiveFormat() const;
    // Option 113 on or off: on for everything but trace, unless told.
    bool cellFormatsOn() const;
    // Option 115 on or off: on for everything but trace, unless told (and
    // with --as-shown, which needs it).
    bool workbookCallsOn() const;
    // Option 119 on or off: on for everything but trace, unless told.
    bool textCallsOn() const;
    // Whether the progress is shown, on a terminal or not.
    bool progressShown(bool terminal) const;
};

// Parses the arguments after the program name and checks that they fit
// together. On a usage error returns nothing and sets error to one line.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);

// The help; -j 0 counts the CPUs this process may run on.
std::string usageText();

} // namespace sdc::conv
