// sdcconv: gets the sheets out of StarOffice Calc documents through the filter library.
#include "batch.h"
#include "command_line.h"
#include "conversion.h"
#include "interruption.h"
#include "temporary_owner.h"
#include "usable_cpus.h"

#include "host/driver/filter_library.h"
#include "host/services/host_control.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <exception>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Documents come one after another, each needing about the memory of the
// one before: freed memory is kept for the next (a page fault costs
// microseconds), and only blocks of a megabyte and more, which grow by
// remapping, are mapped on their own. A heap grows a megabyte at a time: each
// step of a thread's heap is a change of the address space that holds up
// the page faults of every other thread (the pages are not touched before
// use).
void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
}

// Each document holds a few files open, and a workbook's temporaries a few
// more: the soft limit is raised as far as the hard limit lets it.
void allowOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// --clean: what runs that were killed left in each folder goes.
int cleanFolders(const std::vector<std::string>& folders, bool quiet) {
    int status = sdc::conv::kExitOk;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "sdcconv: %s: cannot open the directory: %s\n", folder.c_str(), std::strerror(errno));
            status = sdc::conv::kExitInputFailed;
            continue;
        }
        const std::string removed = sdc::conv::abandonedText(sdc::conv::removeAbandoned(fd), folder);
        ::close(fd);
        if (!quiet)
            std::fprintf(stderr, "sdcconv: %s\n",
                         removed.empty() ? (folder + ": nothing left by runs that ended unfinished").c_str()
                                         : removed.c_str());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace sdc;
    keepFreedMemory();
    sdc::conv::catchInterruptions();
    allowOpenFiles();
    using namespace sdc::conv;
    auto usage = [](const std::string& message) {
        std::fprintf(stderr, "sdcconv: %s\n(sdcconv --help lists the options)\n", message.c_str());
        return kExitUsage;
    };
    std::string error;
    const auto line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) return usage(error);
    if (line->action == CommandLine::Action::ShowHelp) {
        std::fputs(usageText().c_str(), stdout);
        return kExitOk;
    }
    if (line->action == CommandLine::Action::Clean) return cleanFolders(line->inputs, line->quiet);
    try {
        const host::FilterLibrary filter(host::defaultFilterPath());
        if (line->action == CommandLine::Action::ShowVersion) {
            std::printf("sdcconv %s (filter %s)\n", SDCCONV_VERSION, filter.versionText().c_str());
            return kExitOk;
        }

        std::optional<host::CharacterSet> forced;
        auto settings = settingsFor(*line, forced, error);
        if (!settings) return usage(error);

        NameRegistry names;
        ExitStatus status = kExitOk;
        std::vector<std::string> notes;
        const auto jobs = planJobs(*line, names, error, status, &notes);
        if (!jobs) {
            if (status == kExitUsage) return usage(error);
            std::fprintf(stderr, "sdcconv: %s\n", error.c_str());
            return status;
        }
        if (!line->quiet)
            for (const std::string& note : notes) std::fprintf(stderr, "sdcconv: %s\n", note.c_str());

        for (const OptionValue& o : optionsFor(*line)) host::setOption(o.option, o.value);

        unsigned threads = line->jobs ? line->jobs : usableCpus();
        // Several outputs to standard output come in input order.
        if (line->output.empty()) threads = 1;
        settings->csv.sheetThreads = sheetThreadsBeside(threads, jobs->size());
        const bool terminal = isatty(STDERR_FILENO);
        const Progress::Style style = !line->progressShown(terminal) ? Progress::Style::None
                                      : terminal                     ? Progress::Style::Bar
                                                                     : Progress::Style::Lines;
        uint64_t total = 0;
        for (const Job& job : *jobs) total += job.size;
        BatchCounts counts;
        ExitStatus outcome;
        {
            Progress progress(stderr, style, total, jobs->size());
            outcome = runJobs(filter, *settings, *jobs, threads, names, progress, counts);
        }
        if (jobs->size() > 1 && (!line->quiet || counts.converted + counts.kept < jobs->size()))
            std::fprintf(stderr, "sdcconv: %s\n", batchSummary(counts, jobs->size()).c_str());
        return outcome;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sdcconv: %s\n", failure.what());
        return kExitInputFailed;
    }
}
