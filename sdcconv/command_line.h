// The command line of sdcconv.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

enum class OutputFormat { Trace };

struct CommandLine {
    enum class Action { Convert, ShowVersion, ShowHelp } action = Action::Convert;
    std::string input;
    OutputFormat format = OutputFormat::Trace;
};

// Parses the arguments after the program name. On a usage error returns
// nothing and sets error to a one-line message.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);

const char* usageText();

} // namespace sdc::conv
