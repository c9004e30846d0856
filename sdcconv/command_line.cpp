/*
 * Turns the program's arguments into a CommandLine, or into one line of error. parseCommandLine
 * walks the arguments from left to right and stores what they say, then checks the combination
 * once everything is known, since an option may come before the one it depends on. Several
 * settings that were not given stay empty, and the small methods of CommandLine work out their
 * defaults from the format in force. These methods read the fields afresh at each call, so their
 * answers settle when parsing is done. The checks ask the same methods, which keeps them on the
 * same defaults as later callers.
 */
#include "command_line.h"

#include "output_budget.h"
#include "usable_cpus.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <strings.h>

namespace sdc::conv {

namespace {

// Gives nothing when the text cannot be a delimiter. The two characters backslash and t count as a
// tab because a shell passes a quoted '\t' on unchanged; a real tab character goes through as a
// single byte.
std::optional<char> parseDelimiter(const std::string& value) {
    if (value == "\\t" || strcasecmp(value.c_str(), "tab") == 0) return '\t';
    if (value.size() != 1) return std::nullopt;
    const char c = value[0];
    // With a quote or a line end as separator, fields and records could not be told apart. A byte
    // from 0x80 up is not ASCII: in UTF-8 it is a piece of a longer character, which the size test
    // above already refuses when given whole.
    if (c == '"' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return c;
}

} // namespace

// An output name that tells no format falls through to csv, which is what a plain directory such
// as "out/" relies on. For a single output file parseCommandLine refuses such a name, so the
// fallback does not surprise there.
OutputFormat CommandLine::effectiveFormat() const {
    if (format) return *format;
    if (!output.empty())
        if (auto fromName = formatOfFileName(output)) return *fromName;
    return OutputFormat::Csv;
}

// An explicit --progress or --no-progress decides alone, so "-q --progress" still shows the
// progress. Being on a terminal and -q matter just for Auto.
bool CommandLine::progressShown(bool terminal) const {
    if (progress != Progress::Auto) return progress == Progress::Always;
    return terminal && !quiet;
}

// The default comes from the format's row in the table, so it can change with -f or with the name
// given to -o.
bool CommandLine::cellFormatsOn() const {
    return cellFormats.value_or(formatRow(effectiveFormat()).cellFormats);
}

// --as-shown turns the calls on for the trace as well, but an explicit --no-workbook-calls still
// wins over it. parseCommandLine refuses that pair.
bool CommandLine::workbookCallsOn() const {
    return workbookCalls.value_or(effectiveFormat() != OutputFormat::Trace || asShown);
}

// There is no option to turn these off, so a plain bool is enough: outside the trace they are on
// whatever the field says.
bool CommandLine::textCallsOn() const {
    return textCalls || effectiveFormat() != OutputFormat::Trace;
}

// The CPU count is asked for at each call and set into the text, which is why the literal is in
// two parts. The text is joined, not passed through printf, so the percent signs in the examples
// stand as they are.
std::string usageText() {
    return std::string("Usage: sdcconv [OPTIONS] FILE...\n"
           "       sdcconv --clean DIR...\n"
           "\n"
           "Gets the sheets out of StarOffice Calc documents (.sdc). FILE - reads the\n"
           "document from standard input.\n"
           "\n"
           "Output:\n"
           "  -f, --format FORMAT   csv, tsv, json, xlsx, ods, info, trace or sheets; without\n"
           "                        it the format follows the -o file's extension, else csv\n"
           "  -o, --output PATH     a file for one input, or a directory: for several\n"
           "                        inputs, for --all-sheets, or when PATH is one or\n"
           "                        ends in '/'; without -o or with -o -, standard\n"
           "                        output\n"
           "\n"
           "  csv    one sheet, RFC 4180 quoting where needed, UTF-8\n"
           "  tsv    the same with tabs between the fields\n"
           "  json   the whole document: properties, versions, every sheet's values\n"
           "  xlsx   a workbook with every sheet, real dates and the properties (needs -o)\n"
           "  ods    the same as an OpenDocument spreadsheet (ODF 1.3; needs -o)\n"
           "  info   a summary: properties, versions, each sheet's name and size\n"
           "  trace  every output call of the filter, one per line\n"
           "  sheets the sheet names, one per line (also --list-sheets)\n"
           "\n"
           "Sheets (csv and tsv):\n"
           "      --sheet NAME|NUMBER  the sheet to write, by its name or its place\n"
           "                        from 1 (every sheet counts, those without cells\n"
           "                        too; default: the first)\n"
           "      --all-sheets      one file per sheet in the -o directory, named\n"
           "                        after the input and the sheet\n"
           "  -d, --delimiter CHAR  the field separator (csv: ',', tsv: tab; 'tab' or\n"
           "                        '\\t' for a tab)\n"
           "      --crlf            end records with CR LF instead of LF\n"
           "      --formulas        a formula cell's expression (=SUM(A1:A3)) instead\n"
           "                        of its value, where the expression is known\n"
           "      --date-format FMT  dates and date-times as strftime(3) makes them\n"
           "                        (e.g. '%d.%m.%Y %H:%M'); ISO 8601 without it\n"
           "\n"
           "  tsv writes a tab, line feed, carriage return or backslash inside a field\n"
           "  as \\t, \\n, \\r or \\\\ (one record per line); csv quotes such fields.\n"
           "\n"
           "Values:\n"
           "      --encoding NAME   read the texts in this character set instead\n"
           "                        of the one the document records (windows-1252,\n"
           "                        cp1251, shift_jis, gbk, big5, utf-8: any iconv name)\n"
           "      --no-cell-formats  plain numbers: no dates or times from the formats\n"
           "                        of constant cells (on except for trace)\n"
           "      --cell-formats    dates and times from constant cells' formats, and\n"
           "                        the properties' dates with their times, in the\n"
           "                        trace too\n"
           "      --no-workbook-calls  values only: no sheets without cells, no truth\n"
           "                        values (on except for trace)\n"
           "      --workbook-calls  the workbook calls in the trace too\n"
           "      --as-shown        numbers, dates and times as the document shows\n"
           "                        them, through their number formats (1,234.57,\n"
           "                        12.3%, Feb 1, 2003): csv and tsv write each cell's\n"
           "                        text, json gives each number a \"text\" beside it\n"
           "      --locale LANG     the language of month and day names, separators\n"
           "                        and the system's date and time formats for\n"
           "                        --as-shown: en (the default), fr, de, ..., a\n"
           "                        language number (1036), or 'document' for the\n"
           "                        document's own\n"
           "      --text-calls      texts in whole runs of bytes (OutText) in the trace\n"
           "                        too, instead of one OutChar a byte (on for the rest)\n"
           "\n"
           "Damaged files:\n"
           "      --salvage         recover what is left of a damaged file (cut short,\n"
           "                        sectors lost or wiped): every cell still whole comes\n"
           "                        out, none is made up; stderr says what was lost\n"
           "\n"
           "Running:\n"
           "  -j, --jobs N          convert N documents at once (0: one per CPU this\n"
           "                        process may run on, here ") +
           std::to_string(usableCpus()) +
           ")\n"
           "      --progress, --no-progress  show or hide the progress (by default a\n"
           "                        bar on a terminal when the work takes a while;\n"
           "                        into a file or pipe, plain lines)\n"
           "      --max-memory SIZE  the most memory one document may hold: the sheet\n"
           "                        being rebuilt and what its writer keeps, such as a\n"
           "                        workbook's sheets (e.g. 500M, 2G; by default half of\n"
           "                        the machine's memory shared among the jobs): a\n"
           "                        document that needs more fails, naming the limit\n"
           "      --max-output SIZE  the most one document may write (e.g. 500M, 2G;\n"
           "                        a workbook's sheets counted before packing; by\n"
           "                        default 1,000 times the document's size, at least\n"
           "                        1G; 0 for no limit): a document that would write\n"
           "                        more fails, and nothing of it is kept\n"
           "  -n, --no-clobber      never replace an output file that exists: it is\n"
           "                        kept, with a note, and counts as kept, not failed\n"
           "      --clean DIR...    undo what runs that were killed left in these\n"
           "                        folders: their temporary files go, and the files\n"
           "                        of a document they had begun to put in place (the\n"
           "                        files those replaced are put back); every run does\n"
           "                        this in its own output folder first\n"
           "  -q, --quiet           no notes and no progress bar, only errors\n"
           "      --list-sheets     print the sheet names, one per line\n"
           "      --version         print sdcconv's version and the filter's\n"
           "  -h, --help            print this help\n"
           "\n"
           "Examples:\n"
           "  sdcconv budget.sdc                     the first sheet as CSV\n"
           "  sdcconv budget.sdc --sheet 2 -f tsv    the second sheet as TSV\n"
           "  sdcconv budget.sdc -o budget.xlsx      a workbook\n"
           "  sdcconv *.sdc --all-sheets -o out/     every sheet of every file as CSV\n"
           "  sdcconv *.sdc -f json -o out/ -j 8     JSON files, eight at a time\n"
           "\n"
           "Exit status: 0 all converted, 1 some input failed (the others are still\n"
           "converted) or the output directory cannot be made, 2 usage error, 3\n"
           "converted from a damaged file; the output may be incomplete (--salvage;\n"
           "also when cells or sheets could not be read, with a warning), 130 and 143\n"
           "interrupted (Ctrl-C, SIGTERM; no partial output is left).\n"
           "The filter is ../lib/libsdcfilter.so beside this program, or $SDCFILTER_PATH.\n";
}

// Stops at the first thing wrong, so error holds a single message even when several options are at
// fault. The line is returned by value, and a failed parse hands out nothing half filled.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    bool onlyFiles = false;
    // Sets the message and gives an empty optional, so that a check can be written as one return
    // statement.
    auto fail = [&](std::string message) {
        error = std::move(message);
        return std::nullopt;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Inputs and options may be mixed in any order. A lone "-" is an input, not an option, and
        // so is an empty argument. After "--" even "--crlf" is taken as a file name.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            line.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // "--name=value", "--name value", "-x value" and "-xvalue".
        std::string name = arg, value;
        bool inlineValue = false;
        if (arg.starts_with("--")) {
            // The first "=" splits, so a value may hold more of them: "--sheet=a=b" asks for the
            // sheet "a=b". "--sheet=" carries a value too, an empty one, and does not take the
            // next argument.
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        } else if (arg.size() > 2) {
            // A short option is two characters, and the rest is its value: "-j8" is "-j" with "8".
            // An equals sign is not skipped here, so "-f=csv" asks for a format "=csv". Short
            // flags cannot be joined either: "-qn" is "-q" with the value "n", which noValue
            // refuses.
            name = arg.substr(0, 2);
            value = arg.substr(2);
            inlineValue = true;
        }
        // To be called once for an option that needs a value, before value is read. The parameter
        // what ends the error message, as in "option -j needs a number".
        auto takeValue = [&](const char* what) -> bool {
            if (inlineValue) return true;
            if (i + 1 >= arguments.size()) {
                error = "option " + name + " needs " + what;
                return false;
            }
            // Moves the loop's own index on, so the value is not read again as an argument. It is
            // taken even when it starts with a dash, which lets "-o -" work but also makes "-o
            // --crlf" name a file "--crlf".
            value = arguments[++i];
            return true;
        };
        // True when all is well, that is, when nothing was attached to the flag: "--crlf=yes" is
        // an error. A separate word after a flag is not touched and becomes an input.
        auto noValue = [&] {
            if (!inlineValue) return true;
            error = "option " + name + " takes no value";
            return false;
        };

        // Help and version return at once: arguments after them are not looked at, and the checks
        // below, such as the need for an input, do not apply. A mistake earlier on the line is
        // still reported first.
        if (name == "-h" || name == "--help") {
            if (!noValue()) return std::nullopt;
            line.action = CommandLine::Action::ShowHelp;
            return line;
        } else if (name == "--version") {
            if (!noValue()) return std::nullopt;
            line.action = CommandLine::Action::ShowVersion;
            return line;
        } else if (name == "-f" || name == "--format") {
            if (!takeValue("a format")) return std::nullopt;
            line.format = formatNamed(value);
            if (!line.format) return fail("unknown format '" + value + "' (known: " + formatNames() + ")");
        } else if (name == "-o" || name == "--output") {
            if (!takeValue("a file or directory")) return std::nullopt;
            // An empty name must be refused here, because an empty output field stands for
            // standard output and "--output=" would pass for it.
            if (value.empty()) return fail("option " + name + " needs a file or directory");
            // "-" is standard output, as without -o; a file of that name is ./-
            line.output = value == "-" ? std::string() : value;
        } else if (name == "--sheet") {
            if (!takeValue("a sheet name or number")) return std::nullopt;
            // Kept as text, since a sheet may have a name made of digits; whether it is empty is
            // checked after the loop.
            line.sheet = value;
        } else if (name == "--all-sheets") {
            if (!noValue()) return std::nullopt;
            line.allSheets = true;
        } else if (name == "-d" || name == "--delimiter") {
            if (!takeValue("a character")) return std::nullopt;
            line.delimiter = parseDelimiter(value);
            if (!line.delimiter) return fail("the delimiter must be one ASCII character other than '\"' (or 'tab'), not '" + value + "'");
        } else if (name == "--crlf") {
            if (!noValue()) return std::nullopt;
            line.crlf = true;
        } else if (name == "--formulas") {
            if (!noValue()) return std::nullopt;
            line.formulas = true;
        } else if (name == "--encoding") {
            if (!takeValue("a character set name")) return std::nullopt;
            line.encoding = value;
        } else if (name == "--cell-formats" || name == "--no-cell-formats") {
            if (!noValue()) return std::nullopt;
            // Both spellings store a definite answer, and the last one given wins. An empty field
            // still means that neither was given, which cellFormatsOn needs to know.
            line.cellFormats = name == "--cell-formats";
        } else if (name == "--workbook-calls" || name == "--no-workbook-calls") {
            if (!noValue()) return std::nullopt;
            line.workbookCalls = name == "--workbook-calls";
        } else if (name == "--text-calls") {
            if (!noValue()) return std::nullopt;
            line.textCalls = true;
        } else if (name == "-j" || name == "--jobs") {
            if (!takeValue("a number")) return std::nullopt;
            unsigned jobs = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            // from_chars takes no leading space or sign for an unsigned number and reports
            // overflow, and the end test catches what follows the digits: "8x" stops after the 8
            // and is refused. An empty value fails as well. 0 is kept as it is, to be turned into
            // a CPU count later.
            if (ec != std::errc() || end != value.data() + value.size() || jobs > 1024)
                return fail("option " + name + " needs a number from 0 to 1024, not '" + value + "'");
            line.jobs = jobs;
        } else if (name == "--progress" || name == "--no-progress") {
            if (!noValue()) return std::nullopt;
            line.progress = name == "--progress" ? CommandLine::Progress::Always : CommandLine::Progress::Never;
        } else if (name == "--list-sheets") {
            if (!noValue()) return std::nullopt;
            // Shares the field of -f, so of "-f json" and "--list-sheets" the later one holds.
            line.format = OutputFormat::SheetList;
        } else if (name == "--date-format") {
            if (!takeValue("a strftime pattern")) return std::nullopt;
            // An empty pattern means "not given" in this field, so it could not be told from
            // leaving the option out.
            if (value.empty()) return fail("--date-format needs a strftime pattern, such as %d.%m.%Y");
            line.dateFormat = value;
        } else if (name == "--max-memory") {
            if (!takeValue("a size")) return std::nullopt;
            const auto size = parseSize(value);
            // Zero is refused because in maxMemory it stands for the default share, not for a
            // limit of nothing.
            if (!size || *size == 0) return fail("--max-memory needs a size such as 500M or 2G, not '" + value + "'");
            line.maxMemory = *size;
        } else if (name == "--max-output") {
            if (!takeValue("a size")) return std::nullopt;
            // Here 0 is a real answer, no limit, and is taken before parseSize sees it. The
            // default, in proportion to the input, is the empty optional, so the two stay apart.
            const auto size = value == "0" ? std::optional<uint64_t>(0) : parseSize(value);
            if (!size) return fail("--max-output needs a size such as 500M or 2G (0 for no limit), not '" + value + "'");
            line.maxOutput = *size;
        } else if (name == "-n" || name == "--no-clobber") {
            if (!noValue()) return std::nullopt;
            line.noClobber = true;
        } else if (name == "--salvage") {
            if (!noValue()) return std::nullopt;
            line.salvage = true;
        } else if (name == "--as-shown") {
            if (!noValue()) return std::nullopt;
            line.asShown = true;
        } else if (name == "--locale") {
            if (!takeValue("a language")) return std::nullopt;
            // The check that --locale comes with --as-shown looks for a non-empty text, so an
            // empty one would slip past it unnoticed.
            if (value.empty()) return fail("--locale needs a language, such as en, fr, de or document");
            line.locale = value;
        } else if (name == "--clean") {
            if (!noValue()) return std::nullopt;
            // Just marks the action and goes on parsing: the folders are collected in inputs like
            // documents, whether they stand before or after the option.
            line.action = CommandLine::Action::Clean;
        } else if (name == "-q" || name == "--quiet") {
            if (!noValue()) return std::nullopt;
            line.quiet = true;
        } else {
            // Names the argument as it was typed, with any value attached to it.
            return fail("unknown option " + arg);
        }
    }

    // How the options fit together.
    if (line.action == CommandLine::Action::Clean) {
        // Cleaning returns before the checks on formats and sheets, so options that belong to a
        // conversion are not questioned here. "-o -" passes as well, since it leaves output empty.
        if (line.inputs.empty()) return fail("--clean needs the folders to clean");
        if (!line.output.empty()) return fail("--clean cleans the folders given, not an -o output");
        return line;
    }
    if (line.inputs.empty()) return fail("no input file given");
    // The first document would use up the stream, leaving nothing for a second "-".
    if (std::count(line.inputs.begin(), line.inputs.end(), "-") > 1)
        return fail("standard input (-) can be read only once");
    // Applies to one input going to one named file: without -f, a name that tells no format would
    // quietly become csv. A path ending in '/' or an existing directory is let through, as it says
    // nothing about the format. Testing for an empty output first is also what allows back() to be
    // called.
    if (!line.format && !line.output.empty() && !line.allSheets && line.inputs.size() == 1 &&
        line.output.back() != '/' && !std::filesystem::is_directory(line.output) && !formatOfFileName(line.output))
        return fail("cannot tell the format from the name " + line.output + ": give it with -f (" + formatNames() + ")");
    // Worked out after the loop because a later -f or -o could still change it. The checks from
    // here on compare the other options with this one result.
    const OutputFormat format = line.effectiveFormat();
    const bool sheetFormat = formatRow(format).oneSheet;
    if (formatRow(format).needsFile && line.output.empty())
        return fail(std::string(formatName(format)) + " needs an output file: -o FILE." + formatExtension(format));
    // This stands before the test for a missing -o below, so "--all-sheets -f json" is told that
    // the option does not fit, not that a directory is lacking.
    if (line.allSheets && !sheetFormat)
        return fail(std::string("--all-sheets is for csv and tsv; ") + formatName(format) + " holds every sheet already");
    if (line.allSheets && line.sheet) return fail("--sheet and --all-sheets exclude each other");
    if (line.allSheets && line.output.empty()) return fail("--all-sheets needs an output directory: -o DIR");
    if (line.sheet && !sheetFormat) return fail("--sheet chooses the sheet of a csv or tsv output");
    if (line.delimiter && !sheetFormat) return fail("--delimiter is for csv and tsv");
    if (line.crlf && !sheetFormat) return fail("--crlf is for csv and tsv");
    if (line.formulas && !sheetFormat)
        return fail("--formulas is for csv and tsv; json, xlsx and ods keep the formulas beside the values");
    // Can fail when --no-workbook-calls was given: for csv and tsv the calls are on by default.
    if (line.formulas && !line.workbookCallsOn()) return fail("--formulas needs the workbook calls");
    if (!line.dateFormat.empty() && !sheetFormat) return fail("--date-format is for csv and tsv");
    // Several documents may go to standard output one after another just in the formats whose row
    // says that they can follow each other.
    if (line.inputs.size() > 1 && line.output.empty() && !formatRow(format).follows)
        return fail("several input files need an output directory: -o DIR");
    // Catches "--sheet=" and "--sheet ''". An optional holding an empty text counts as given, so
    // the checks above have already treated it as a chosen sheet.
    if (line.sheet && line.sheet->empty()) return fail("--sheet needs a sheet name or number");
    // The trace is let through as well; workbookCallsOn then turns the workbook calls on for it.
    if (line.asShown && !sheetFormat && format != OutputFormat::Json && format != OutputFormat::Trace)
        return fail(std::string("--as-shown is for csv, tsv and json, not ") + formatName(format));
    // As --as-shown itself turns the calls on, this is reached by an explicit --no-workbook-calls,
    // whatever the order of the two.
    if (line.asShown && !line.workbookCallsOn()) return fail("--as-shown needs the workbook calls");
    // Each of the two decides what is written for a formula cell, the shown text or the
    // expression, and a field has room for one.
    if (line.asShown && line.formulas) return fail("--as-shown and --formulas exclude each other");
    if (!line.locale.empty() && !line.asShown) return fail("--locale is for --as-shown");
    return line;
}

} // namespace sdc::conv
