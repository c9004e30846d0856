// sdcconv's command line and how it reports on documents, and the program
// itself run against the scripted filter.
#include "batch.h"
#include "command_line.h"
#include "conversion.h"
#include "output_budget.h"

#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/seeds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace sdc::conv;
using Action = CommandLine::Action;

// Puts a space after each argument, so an empty argument leaves just an extra space. That is
// enough to name a row in a failure message, but not to rebuild the command line.
std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += a + " ";
    return s;
}

// Each row holds the arguments without the program's name. The expected format is the one in
// effect after parsing: -f or --list-sheets wins over the ending of the output's name, which wins
// over the default csv. So "-o out.json -f csv" gives Csv, while "-o OUT.JSON" alone gives Json
// whatever the case of its letters. Cell formats are on except for a trace, and the two switches
// override that.
TEST(CommandLine, AcceptedLines) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> inputs;
        OutputFormat format;
        bool cellFormats;
    } cases[] = {
        {{"a.sdc"}, Action::Convert, {"a.sdc"}, OutputFormat::Csv, true},
        {{"a.sdc", "--format", "trace"}, Action::Convert, {"a.sdc"}, OutputFormat::Trace, false},
        {{"-f", "trace", "a.sdc", "--cell-formats"}, Action::Convert, {"a.sdc"}, OutputFormat::Trace, true},
        {{"--format=JSON", "a.sdc", "--no-cell-formats"}, Action::Convert, {"a.sdc"}, OutputFormat::Json, false},
        {{"-ftsv", "a.sdc"}, Action::Convert, {"a.sdc"}, OutputFormat::Tsv, true},
        {{"a.sdc", "-o", "out.xlsx"}, Action::Convert, {"a.sdc"}, OutputFormat::Xlsx, true},
        {{"a.sdc", "-o", "OUT.JSON"}, Action::Convert, {"a.sdc"}, OutputFormat::Json, true},
        {{"a.sdc", "-o", "out.tab"}, Action::Convert, {"a.sdc"}, OutputFormat::Tsv, true},
        {{"a.sdc", "-o", "out.txt", "-f", "info"}, Action::Convert, {"a.sdc"}, OutputFormat::Info, true},
        {{"a.sdc", "-o", "out.txt", "--list-sheets"}, Action::Convert, {"a.sdc"}, OutputFormat::SheetList, true},
        {{"a.sdc", "-o", "out.json", "-f", "csv"}, Action::Convert, {"a.sdc"}, OutputFormat::Csv, true},
        {{"a.sdc", "-o", "-", "-f", "json"}, Action::Convert, {"a.sdc"}, OutputFormat::Json, true},
        {{"a.sdc", "b.sdc", "-o", "dir"}, Action::Convert, {"a.sdc", "b.sdc"}, OutputFormat::Csv, true},
        {{"a.sdc", "b.sdc", "-f", "info"}, Action::Convert, {"a.sdc", "b.sdc"}, OutputFormat::Info, true},
        {{"a.sdc", "--all-sheets", "-o", "dir"}, Action::Convert, {"a.sdc"}, OutputFormat::Csv, true},
        {{"-f", "info", "--", "-odd.sdc", "--help"}, Action::Convert, {"-odd.sdc", "--help"}, OutputFormat::Info, true},
        {{"a.sdc", "--sheet", "2", "-d", ";", "--crlf", "-j", "4"}, Action::Convert, {"a.sdc"}, OutputFormat::Csv, true},
        {{"--version"}, Action::ShowVersion, {}, OutputFormat::Csv, true},
        {{"a.sdc", "--help"}, Action::ShowHelp, {"a.sdc"}, OutputFormat::Csv, true},
        {{"-h", "--frobnicate"}, Action::ShowHelp, {}, OutputFormat::Csv, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::string error;
        const auto line = parseCommandLine(c.args, error);
        // The line is dereferenced below, so a refused row has to end the test here; the rows
        // after it do not run then.
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(line->action, c.action);
        EXPECT_EQ(line->inputs, c.inputs);
        // Help and version rows carry filler in their last two columns, so these are compared for
        // conversions only. The inputs are compared in every row: "a.sdc --help" still keeps its
        // file, and "-h --frobnicate" shows help instead of failing on the unknown option.
        if (c.action == Action::Convert) {
            EXPECT_EQ(line->effectiveFormat(), c.format);
            EXPECT_EQ(line->cellFormatsOn(), c.cellFormats);
        }
    }
}

// Covers the ways to attach a value: after an equals sign, as the next argument, or directly
// behind a short option as in -j0. Zero is an accepted job count.
TEST(CommandLine, OptionValues) {
    std::string error;
    auto line = parseCommandLine({"a.sdc", "--sheet=Log", "--delimiter", "tab", "--encoding", "mac-roman", "-j0",
                                  "-q", "--no-progress"},
                                 error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->sheet, "Log");
    EXPECT_EQ(line->delimiter, '\t');
    EXPECT_EQ(line->encoding, "mac-roman");
    EXPECT_EQ(line->jobs, 0u);
    EXPECT_TRUE(line->quiet);
    EXPECT_EQ(line->progress, CommandLine::Progress::Never);
    line = parseCommandLine({"a.sdc", "-o", "-"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->output.empty());  // standard output
    // A file really called "-" can be reached through a path. The format is spelled out because
    // such a name has no ending to tell it from.
    line = parseCommandLine({"a.sdc", "-f", "csv", "-o", "./-"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->output, "./-");
    // The argument is two characters, a backslash and a t, and has to come out as one tab, just as
    // the word "tab" does above.
    line = parseCommandLine({"a.sdc", "-d", "\\t", "--progress"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->delimiter, '\t');
    EXPECT_EQ(line->progress, CommandLine::Progress::Always);
}

// Full time stamps (114) go with constant cells' formats (113): on for
// every output but the plain trace; texts in whole runs likewise.
TEST(CommandLine, FilterOptionsOfALine) {
    const struct {
        std::vector<std::string> args;
        uint32_t cellFormats, fullTimeStamps;
        // Rows that stop after two numbers take these defaults, which are those of an ordinary
        // conversion. The fields are filled in order, so a trace row has to spell out its zeros up
        // to the last one it changes.
        uint32_t workbookCalls = 1, formatSections = 0, textCalls = 1;
    } cases[] = {
        {{"a.sdc"}, 1, 1},
        {{"a.sdc", "-f", "json"}, 1, 1},
        {{"a.sdc", "-o", "a.xlsx", "--no-cell-formats"}, 0, 1},
        {{"a.sdc", "-f", "trace"}, 0, 0, 0, 0, 0},
        {{"a.sdc", "-f", "trace", "--cell-formats"}, 1, 1, 0, 0, 0},
        {{"a.sdc", "--as-shown"}, 1, 1, 1, 1},
        // the trace shows the sub-formats too, with the workbook calls they need
        {{"a.sdc", "-f", "trace", "--as-shown"}, 0, 0, 1, 1, 0},
        {{"a.sdc", "-f", "trace", "--text-calls"}, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto line = parseCommandLine(c.args, error);
        ASSERT_TRUE(line) << error;
        const auto options = sdc::conv::optionsFor(*line);
        // Gives the value of the first entry for an option. An option absent from the list yields
        // 99, which no row expects, so leaving one out fails the comparison instead of passing for
        // a 0.
        auto value = [&](uint32_t option) {
            for (const auto& o : options)
                if (o.option == option) return o.value;
            return 99u;
        };
        EXPECT_EQ(value(kOptionCellFormats), c.cellFormats) << c.args.back();
        EXPECT_EQ(value(kOptionFullTimeStamps), c.fullTimeStamps) << c.args.back();
        EXPECT_EQ(value(kOptionWorkbookCalls), c.workbookCalls) << c.args.back();
        EXPECT_EQ(value(kOptionFormatSections), c.formatSections) << c.args.back();
        EXPECT_EQ(value(kOptionTextCalls), c.textCalls) << c.args.back();
    }
}

// --max-output: a size, 0 for no limit; without it a limit in proportion
// to the document, never less than a gibibyte.
TEST(CommandLine, OutputLimits) {
    std::string error;
    // Puts an input file in front, since a line without one is refused. The lambda returns a
    // value, which rules out ASSERT_TRUE; a refused line is therefore recorded as a failure and
    // yields nullopt.
    auto given = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "a.sdc");
        const auto line = parseCommandLine(args, error);
        EXPECT_TRUE(line) << error;
        return line ? line->maxOutput : std::nullopt;
    };
    // No option and an explicit 0 have to stay distinct: nullopt leads to the proportional limit,
    // 0 switches the limit off.
    EXPECT_EQ(given({}), std::nullopt);
    EXPECT_EQ(given({"--max-output", "0"}), 0u);
    EXPECT_EQ(given({"--max-output=2G"}), uint64_t(2) << 30);
    const uint64_t GiB = uint64_t(1) << 30;
    // The proportion is a thousand times the input. 288 KiB gives about 281 MiB, which the floor
    // lifts to 1 GiB; 10 MiB gives 10485760000 bytes, above the floor. A product past 64 bits
    // stops at the largest value. A limit that was given is taken as it is, even below the floor,
    // as the 100 KiB row shows.
    const struct {
        std::optional<uint64_t> given;
        uint64_t input, limit;
    } cases[] = {
        {std::nullopt, 0, GiB},                          // standard input of unknown size, an empty file
        {std::nullopt, 288 * 1024, GiB},                 // small: the floor
        {std::nullopt, 10 << 20, uint64_t(10 << 20) * 1000},
        {std::nullopt, UINT64_MAX / 10, UINT64_MAX},     // no overflow
        {0, 10 << 20, 0},                                // no limit
        {100 << 10, 10 << 20, 100 << 10},
    };
    for (const auto& c : cases) EXPECT_EQ(outputLimit(c.given, c.input), c.limit) << c.input;
    // The unit is the largest one that fits at least once, so 590 MiB is not written as a part of
    // a GiB. 288000 KiB is 281.25 MiB and appears as 281 MiB, while 1.5 GiB keeps its half.
    for (const auto& [bytes, text] : std::vector<std::pair<uint64_t, std::string>>{
             {512, "512 bytes"}, {100 << 10, "100 KiB"}, {GiB, "1 GiB"}, {GiB * 3 / 2, "1.5 GiB"},
             {uint64_t(590) << 20, "590 MiB"}, {uint64_t(288) * 1000 << 10, "281 MiB"}})
        EXPECT_EQ(sizeText(bytes), text);
}

// Every row has to be refused, by the parser itself or by the checks of options against each
// other. Limits show in pairs with the accepted lines: -j takes 0 and 4 but not -1 or 5000, and -d
// takes a semicolon but neither two characters nor a double quote.
TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // part of the message
    } cases[] = {
        {{}, "no input file"},
        {{"a.sdc", "--format"}, "needs a format"},
        {{"a.sdc", "-f", "pdf"}, "unknown format 'pdf'"},
        {{"a.sdc", "--frobnicate"}, "unknown option --frobnicate"},
        {{"a.sdc", "--all-sheets=yes", "-o", "d"}, "takes no value"},
        {{"a.sdc", "-o"}, "needs a file or directory"},
        {{"a.sdc", "-o", "out.dat"}, "cannot tell the format from the name out.dat"},
        {{"a.sdc", "-o", "out.txt"}, "cannot tell the format from the name out.txt: give it with -f"},
        {{"a.sdc", "-f", "xlsx"}, "xlsx needs an output file"},
        {{"a.sdc", "-f", "xlsx", "-o", "-"}, "xlsx needs an output file"},
        {{"a.sdc", "b.sdc", "-o", "-"}, "several input files need an output directory"},
        {{"a.sdc", "b.sdc"}, "several input files need an output directory"},
        {{"a.sdc", "b.sdc", "-f", "json"}, "several input files need an output directory"},
        {{"a.sdc", "--all-sheets"}, "--all-sheets needs an output directory"},
        {{"a.sdc", "--all-sheets", "-f", "json", "-o", "d"}, "--all-sheets is for csv and tsv"},
        {{"a.sdc", "--all-sheets", "--sheet", "1", "-o", "d"}, "exclude each other"},
        {{"a.sdc", "--sheet", "1", "-f", "json"}, "--sheet chooses the sheet of a csv or tsv output"},
        {{"a.sdc", "--sheet", ""}, "--sheet needs a sheet name or number"},
        {{"a.sdc", "-d", ";", "-f", "info"}, "--delimiter is for csv and tsv"},
        {{"a.sdc", "-d", "ab"}, "one ASCII character"},
        {{"a.sdc", "-d", "\""}, "one ASCII character"},
        {{"a.sdc", "--crlf", "-f", "json"}, "--crlf is for csv and tsv"},
        {{"a.sdc", "-j", "many"}, "needs a number"},
        {{"a.sdc", "-j", "-1"}, "needs a number"},
        {{"a.sdc", "-j", "5000"}, "needs a number"},
        {{"a.sdc", "--as-shown", "-o", "a.xlsx"}, "--as-shown is for csv, tsv and json, not xlsx"},
        {{"a.sdc", "--as-shown", "--no-workbook-calls"}, "--as-shown needs the workbook calls"},
        {{"a.sdc", "--as-shown", "--formulas"}, "exclude each other"},
        {{"a.sdc", "--locale", "fr"}, "--locale is for --as-shown"},
        {{"a.sdc", "--as-shown", "--locale", ""}, "--locale needs a language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // A fresh string for each row keeps an earlier message from satisfying the search. As
        // every expected part is non-empty, a line refused without a message fails too.
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The words are searched for anywhere in the text, and none of the options is part of another:
// "--no-cell-formats" does not contain "--cell-formats". The list is kept by hand, so an option
// added to the parser is checked only once it is named here as well.
TEST(CommandLine, HelpNamesEveryFormatAndOption) {
    const std::string help = usageText();
    for (const char* word : {"csv", "tsv", "json", "xlsx", "info", "trace", "--sheet", "--all-sheets", "--delimiter",
                             "--encoding", "--no-cell-formats", "--cell-formats", "--jobs", "--output", "--version",
                             "--progress", "--quiet", "--crlf", "--as-shown", "--locale", "Exit status"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

struct ProgramRun {
    int status;
    std::string out, err;
};

// Runs the program through the shell, with the filter's path set in the environment of that one
// command. The arguments are inserted as they are, so callers quote paths themselves; the paths
// quoted here must hold no single quote.
ProgramRun runSdcconv(const std::string& arguments, const std::string& filter = SDC_SCRIPTED_FILTER_PATH) {
    const auto dir = std::filesystem::path(testing::TempDir());
    // CTest runs test cases in parallel processes: each gets files of its own.
    const std::string stem = "sdcconv-" + std::to_string(getpid());
    const std::string outPath = (dir / (stem + ".out")).string(), errPath = (dir / (stem + ".err")).string();
    const std::string command = "SDCFILTER_PATH='" + filter + "' '" SDCCONV_PATH "' " + arguments + " >'" +
                                outPath + "' 2>'" + errPath + "'";
    // This is a wait status, not an exit status, and has to be taken apart before it is compared.
    const int raw = std::system(command.c_str());
    // A file that cannot be opened reads as an empty string, so a failed redirection shows up as
    // missing output.
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A shell that did not exit normally gives -1. A program killed by a signal beneath the shell
    // usually shows as 128 plus the signal's number, such as 139 for signal 11. No test expects
    // either.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(outPath), slurp(errPath)};
}

// The statuses tell three outcomes apart: 0 for success, 2 for a command line that cannot be used,
// 1 for a document or filter that fails. The unknown character set gives 2 although x.sdc is not
// created here, so the set is checked before the document is reported missing.
TEST(Sdcconv, ExitStatusesAndMessages) {
    const std::string sample = testing::TempDir() + "/exit-statuses-" + std::to_string(getpid()) + ".sdc";
    sdc::fixtures::writeCompoundFile(sample, sdc::fixtures::exampleDocument().streams());
    struct Case {
        std::string arguments;
        int status;
        // The output is compared from its start and the error text is searched, so an empty string
        // here demands nothing of that stream.
        std::string outStart, errPart;
    } cases[] = {
        {"'" + sample + "' --format trace", 0, "= VwStreamOpen 0\n", ""},
        {"--version", 0, "sdcconv " SDCCONV_VERSION " (filter 9.8.7.6.0000000042)\n", ""},
        {"--help", 0, "Usage: sdcconv", ""},
        {"", 2, "", "sdcconv: no input file given"},
        {"x.sdc -f pdf", 2, "", "unknown format"},
        {"x.sdc --encoding no-such-set", 2, "", "unknown character set: no-such-set"},
        {"/nonexistent.sdc -f trace", 1, "", "sdcconv: /nonexistent.sdc: no such file"},
        {"'" + testing::TempDir() + "' -f trace", 1, "", "is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun r = runSdcconv(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
    std::remove(sample.c_str());
}

// Asking for the version loads the filter, as its number is part of the answer. No document is
// involved, so the status 1 can come only from the filter.
TEST(Sdcconv, MissingFilterIsReported) {
    const ProgramRun r = runSdcconv("--version", "/nonexistent/libsdcfilter.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot load the filter /nonexistent/libsdcfilter.so"), std::string::npos) << r.err;
}

} // namespace
