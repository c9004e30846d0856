// From the command line to the jobs, one per input, and running them on
// several threads.
#pragma once

#include "command_line.h"
#include "conversion.h"

#include "host/driver/read_profile.h"

#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

// What the command line asks of every conversion. forced holds the character
// set --encoding names. Nothing, with error set, for a set not known.
std::optional<Settings> settingsFor(const CommandLine& line, std::optional<host::CharacterSet>& forced,
                                    std::string& error);

using OptionValue = host::HostOption;
// How the command line asks the filter to read, and the options (the
// process's) that says.
host::ReadProfile profileFor(const CommandLine& line);
std::vector<OptionValue> optionsFor(const CommandLine& line);

// The memory a document's sheet may hold by default: half of the machine's
// memory shared among jobs documents converted at once (0: one per CPU the process may run on).
// 0 when the machine's memory is not known.
uint64_t memoryShare(unsigned jobs);

// The threads that may share the writing of one large sheet while threads
// convert documents of a batch of that many side by side: the cores they
// leave free (a few are enough).
unsigned sheetThreadsBeside(unsigned threads, size_t documents);

// Where each input's output goes. Makes the output directory (or a file's
// folders) when one is needed and opens it. Nothing, with error and status
// set, when the outputs cannot be placed (a usage error, or a directory that
// cannot be made). notes, when given, gets what the user should know of the
// plan: which of several inputs of one name goes where.
std::optional<std::vector<Job>> planJobs(const CommandLine& line, NameRegistry& names, std::string& error,
                                         ExitStatus& status, std::vector<std::string>* notes = nullptr);

// How a batch went: how many documents converted, and how many outputs -n
// found there and kept.
struct BatchCounts {
    size_t converted = 0, kept = 0;
};

// Converts every job, threads at a time: kExitOk when all converted (or
// were kept), kExitInputFailed when one failed, else kExitFromDamaged when
// one came from a damaged file.
ExitStatus runJobs(const host::FilterLibrary& filter, const Settings& settings, const std::vector<Job>& jobs,
                   unsigned threads, NameRegistry& names, Progress& progress, BatchCounts& counts);

// The batch's last line: "converted 3 of 4 files" (and how many were kept).
std::string batchSummary(const BatchCounts& counts, size_t jobs);

} // namespace sdc::conv
