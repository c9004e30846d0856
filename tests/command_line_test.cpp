// sdcconv's command line and how it reports on documents, and the program
// itself run against the scripted filter.
#include "command_line.h"
#include "conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <filesystem>

namespace {

using namespace sdc::conv;
using Action = CommandLine::Action;

TEST(CommandLine, Table) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        Action action;
        std::string input;
        std::string error; // part of the message
    } cases[] = {
        {{"a.sdc", "--format", "trace"}, true, Action::Convert, "a.sdc", ""},
        {{"-f", "trace", "a.sdc"}, true, Action::Convert, "a.sdc", ""},
        {{"--format=trace", "a.sdc"}, true, Action::Convert, "a.sdc", ""},
        {{"--format", "trace", "--", "-odd.sdc"}, true, Action::Convert, "-odd.sdc", ""},
        {{"--version"}, true, Action::ShowVersion, "", ""},
        {{"a.sdc", "--help"}, true, Action::ShowHelp, "a.sdc", ""},
        {{"-h"}, true, Action::ShowHelp, "", ""},
        {{}, false, Action::Convert, "", "no input file"},
        {{"a.sdc"}, false, Action::Convert, "", "no output format"},
        {{"a.sdc", "--format"}, false, Action::Convert, "", "needs a format"},
        {{"a.sdc", "-f", "csv"}, false, Action::Convert, "", "unknown format 'csv'"},
        {{"a.sdc", "b.sdc", "-f", "trace"}, false, Action::Convert, "", "only one input file"},
        {{"a.sdc", "--frobnicate"}, false, Action::Convert, "", "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        std::string error;
        const auto line = parseCommandLine(c.args, error);
        ASSERT_EQ(line.has_value(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(line->action, c.action);
            EXPECT_EQ(line->input, c.input);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

struct ProgramRun {
    int status;
    std::string out, err;
};

ProgramRun runSdcconv(const std::string& arguments, const std::string& filter = SDC_SCRIPTED_FILTER_PATH) {
    const auto dir = std::filesystem::path(testing::TempDir());
    // CTest runs test cases in parallel processes: each gets files of its own.
    const std::string stem = "sdcconv-" + std::to_string(getpid());
    const std::string outPath = (dir / (stem + ".out")).string(), errPath = (dir / (stem + ".err")).string();
    const std::string command = "SDCFILTER_PATH='" + filter + "' '" SDCCONV_PATH "' " + arguments + " >'" +
                                outPath + "' 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(outPath), slurp(errPath)};
}

TEST(Sdcconv, ExitStatusesAndMessages) {
    const std::string sample = SDC_SAMPLES_DIR "/nimp-calc31.sdc";
    struct Case {
        std::string arguments;
        int status;
        std::string outStart, errPart;
    } cases[] = {
        {"'" + sample + "' --format trace", 0, "= VwStreamOpen 0\n", ""},
        {"--version", 0, "9.8.7.6.0000000042\n", ""},
        {"--help", 0, "Usage: sdcconv", ""},
        {"", 2, "", "sdcconv: no input file given"},
        {"x.sdc -f pdf", 2, "", "unknown format"},
        {"/nonexistent.sdc -f trace", 1, "", "sdcconv: /nonexistent.sdc: no such file"},
        {"'" SDC_SAMPLES_DIR "' -f trace", 1, "", "is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun r = runSdcconv(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
}

TEST(Sdcconv, MissingFilterIsReported) {
    const ProgramRun r = runSdcconv("--version", "/nonexistent/libsdcfilter.so");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot load the filter /nonexistent/libsdcfilter.so"), std::string::npos) << r.err;
}

TEST(Conversion, RefusalsAreExplained) {
    using sdc::host::DocumentOutcome;
    sdc::host::DriveResult result;
    EXPECT_EQ(describeOutcome(result), "");
    result.outcome = DocumentOutcome::OpenRefused;
    result.openCode = 11;
    EXPECT_NE(describeOutcome(result).find("password protected"), std::string::npos);
    result.outcome = DocumentOutcome::Damaged;
    EXPECT_NE(describeOutcome(result).find("damaged"), std::string::npos);
}

} // namespace
