// Running one document through the filter and turning the outcome into
// messages and an exit status.
#pragma once

#include "command_line.h"
#include "host/driver.h"

#include <cstdio>
#include <string>

namespace sdc::conv {

enum ExitStatus { kExitOk = 0, kExitInputFailed = 1, kExitUsage = 2 };

// Why a finished run did not succeed, for the user; empty when it did.
std::string describeOutcome(const host::DriveResult& result);

// Converts line.input to out; messages go to err prefixed with the file name.
int convertDocument(const host::FilterLibrary& filter, const CommandLine& line, std::FILE* out, std::FILE* err);

} // namespace sdc::conv
