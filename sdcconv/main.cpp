// sdcconv: reads a StarOffice Calc document through the filter library.
#include "command_line.h"
#include "conversion.h"
#include "host/filter_library.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    using namespace sdc;
    std::string error;
    const auto line = conv::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::fprintf(stderr, "sdcconv: %s\n%s", error.c_str(), conv::usageText());
        return conv::kExitUsage;
    }
    if (line->action == conv::CommandLine::Action::ShowHelp) {
        std::fputs(conv::usageText(), stdout);
        return conv::kExitOk;
    }
    try {
        const host::FilterLibrary filter(host::defaultFilterPath());
        if (line->action == conv::CommandLine::Action::ShowVersion) {
            std::printf("%s\n", filter.versionText().c_str());
            return conv::kExitOk;
        }
        return conv::convertDocument(filter, *line, stdout, stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sdcconv: %s\n", failure.what());
        return conv::kExitInputFailed;
    }
}
