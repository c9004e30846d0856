#include "command_line.h"

namespace sdc::conv {

namespace {

bool parseFormat(const std::string& name, OutputFormat& format) {
    if (name == "trace") {
        format = OutputFormat::Trace;
        return true;
    }
    return false;
}

} // namespace

const char* usageText() {
    return "Usage: sdcconv FILE --format FORMAT\n"
           "       sdcconv --version | --help\n"
           "\n"
           "Reads a StarOffice Calc document (.sdc) and writes what the filter reports.\n"
           "\n"
           "  -f, --format FORMAT  output format; one of: trace (the call trace)\n"
           "      --version        print the filter's version\n"
           "  -h, --help           print this help\n"
           "\n"
           "The filter is ../lib/libsdcfilter.so beside this program, or $SDCFILTER_PATH.\n"
           "Exit status: 0 done, 1 the input could not be read, 2 usage error.\n";
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    bool haveFormat = false;
    bool onlyFiles = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (arg == "-h" || arg == "--help")) {
            line.action = CommandLine::Action::ShowHelp;
            return line;
        } else if (!onlyFiles && arg == "--version") {
            line.action = CommandLine::Action::ShowVersion;
            return line;
        } else if (!onlyFiles && (arg == "-f" || arg == "--format" || arg.starts_with("--format="))) {
            std::string value;
            if (arg.starts_with("--format=")) {
                value = arg.substr(9);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                error = "option " + arg + " needs a format";
                return std::nullopt;
            }
            if (!parseFormat(value, line.format)) {
                error = "unknown format '" + value + "' (known: trace)";
                return std::nullopt;
            }
            haveFormat = true;
        } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (line.input.empty()) {
            line.input = arg;
        } else {
            error = "only one input file is accepted";
            return std::nullopt;
        }
    }
    if (line.input.empty()) {
        error = "no input file given";
        return std::nullopt;
    }
    if (!haveFormat) {
        error = "no output format given (--format trace)";
        return std::nullopt;
    }
    return line;
}

} // namespace sdc::conv
