/*
 * Turns a parsed command line into conversion settings, a read profile and a list of jobs, then
 * converts those jobs on one or more threads. Planning comes before running: planJobs checks the
 * outputs, makes and opens the folder and gives jobs their names, and runJobs hands each finished
 * Job to convertDocument. The workers share an atomic index into the job list, a few atomic
 * tallies, the name registry and the progress display. Failures of planning come back as an empty
 * optional with an error text, those of converting as an exit status.
 */
#include "batch.h"

#include "output_formats.h"
#include "temporary_owner.h"
#include "usable_cpus.h"

#include "host/driver/document_reading.h"
#include "host/values/pod_array.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace sdc::conv {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a missing file from throwing: an output that does not exist yet
// simply compares as a different file.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// What runs killed before they finished left in the output folder goes
// before anything is written there.
void noteAbandoned(const OutputDirectory& directory, std::vector<std::string>* notes) {
    // The removal runs whether or not notes are wanted; only the report depends on them.
    const Abandoned removed = removeAbandonedOnce(directory.fd());
    if (notes && removed.any()) notes->push_back("note: " + abandonedText(removed, directory.path().string()));
}

} // namespace

std::optional<Settings> settingsFor(const CommandLine& line, std::optional<host::CharacterSet>& forced,
                                    std::string& error) {
    Settings settings;
    settings.format = line.effectiveFormat();
    // Reads settings.format, so the format has to be set first. A delimiter given on the command
    // line wins over the format's own.
    settings.csv.delimiter = line.delimiter.value_or(formatRow(settings.format).delimiter);
    settings.csv.crlf = line.crlf;
    settings.csv.formulas = line.formulas;
    settings.csv.escapes = formatRow(settings.format).escapes;
    settings.csv.dateFormat = line.dateFormat;
    settings.allSheets = line.allSheets;
    settings.quiet = line.quiet;
    // True only when several inputs are converted without an output path, so three inputs without
    // one set it and a single input does not.
    settings.namesInputs = line.inputs.size() > 1 && line.output.empty();
    settings.salvage = line.salvage;
    // Taken from the same profile the filter options come from, so that the conversion and the
    // reading agree on embedded objects.
    settings.embeddedObjects = profileFor(line).embeddedObjects;
    if (line.sheet) {
        const std::string& s = *line.sheet;
        // Up to five digits with a value above zero choose a sheet by number: "12" is sheet 12,
        // while "0", "123456" and "12a" are looked up as names. The digit and length tests come
        // before stoul, so it never sees a value too large for it.
        if (s.find_first_not_of("0123456789") == std::string::npos && s.size() < 6 && std::stoul(s) > 0)
            settings.sheet.number = static_cast<uint32_t>(std::stoul(s));
        else
            settings.sheet.name = s;
    }
    if (line.encoding) {
        forced = host::characterSetNamed(*line.encoding, &error);
        if (!forced) return std::nullopt;
        // Points into the caller's optional, which must therefore outlive the settings and stay
        // unchanged while they are used.
        settings.forcedCharacters = &*forced;
    }
    settings.existing = line.noClobber ? Existing::Keep : Existing::Replace;
    settings.maxOutput = line.maxOutput;
    settings.maxMemory = line.maxMemory ? line.maxMemory : memoryShare(line.jobs);
    if (line.asShown) {
        // English unless told otherwise; a null locale stands for the choice "document", which is
        // why a failed lookup below has to be caught before the value is stored.
        host::ShownLanguage language{&host::englishLocale()};
        if (line.locale == "document") {
            language.locale = nullptr;
        } else if (!line.locale.empty()) {
            language.locale = host::localeNamed(line.locale);
            if (!language.locale) {
                error = "--locale " + line.locale + " is not known (known: " + host::knownLocaleNames() + ", document)";
                return std::nullopt;
            }
        }
        settings.shown = language;
    }
    return settings;
}

uint64_t memoryShare(unsigned jobs) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0; // unknown: no limit
    const unsigned sharing = jobs != 0 ? jobs : usableCpus();
    // Widened to 64 bits before multiplying, so that the product does not overflow where long is
    // 32 bits. With 16 GiB and 4 jobs each document gets 16 / 2 / 4 = 2 GiB.
    return uint64_t(pages) * uint64_t(pageSize) / 2 / sharing;
}

host::ReadProfile profileFor(const CommandLine& line) {
    host::ReadProfile profile;
    profile.cellFormats = line.cellFormatsOn();
    // Dates with their times wherever constant cells' formats can be on: the
    // trace keeps the plain call stream unless told.
    profile.fullTimeStamps = line.effectiveFormat() != OutputFormat::Trace || line.cellFormatsOn();
    profile.workbookCalls = line.workbookCallsOn();
    profile.salvage = line.salvage;
    profile.formatSections = line.asShown;
    profile.embeddedObjects = line.workbookCallsOn();
    profile.textCalls = line.textCallsOn();
    profile.textRuns = line.workbookCallsOn();
    // What could not be read is told of where sheets are rebuilt.
    profile.unread = line.effectiveFormat() != OutputFormat::Trace;
    return profile;
}

std::vector<OptionValue> optionsFor(const CommandLine& line) {
    return host::optionsOf(profileFor(line));
}

unsigned sheetThreadsBeside(unsigned threads, size_t documents) {
    const unsigned cores = usableCpus();
    // No more documents run side by side than there are: 8 cores, 8 threads and 3 documents give 8
    // / 3 = 2 threads a sheet. The lower bound of one avoids dividing by zero for an empty batch,
    // and 16 cores for one document still stop at 4.
    const unsigned sideBySide = std::max(1u, std::min(threads, static_cast<unsigned>(documents)));
    return std::min(4u, std::max(1u, cores / sideBySide));
}

std::optional<std::vector<Job>> planJobs(const CommandLine& line, NameRegistry& names, std::string& error,
                                         ExitStatus& status, std::vector<std::string>* notes) {
    // Preset for the usage errors; the branches where the file system refuses overwrite it. It
    // means something only when nothing is returned, since success leaves it as it is.
    status = kExitUsage;
    const OutputFormat format = line.effectiveFormat();
    std::vector<Job> jobs;
    for (const std::string& input : line.inputs) {
        Job job;
        job.input = input;
        std::error_code ignored;
        // An input whose size cannot be read still becomes a job, with size 0: the size only feeds
        // the progress display here.
        const auto size = input == "-" ? 0 : fs::file_size(input, ignored);
        job.size = ignored ? 0 : size;
        jobs.push_back(std::move(job));
    }
    if (line.output.empty()) return jobs;

    std::error_code problem;
    const bool isDirectory = fs::is_directory(line.output, problem);
    // Calling back() relies on the return above for an empty output. Several inputs always land in
    // this mode, so the single-file branch below handles one job, and needs that one to exist.
    const bool directoryMode =
        line.allSheets || line.inputs.size() > 1 || line.output.back() == '/' || isDirectory;
    if (!directoryMode) {
        for (const Job& job : jobs)
            if (sameFile(job.input, line.output)) {
                error = "the output " + line.output + " is the input itself";
                return std::nullopt;
            }
        const fs::path file = line.output;
        const std::string input = jobs[0].input == "-" ? "standard input" : jobs[0].input;
        std::string why = file.has_parent_path() ? makeDirectories(file.parent_path()) : std::string();
        // Skipped when the folders could not be made, so both failures leave the directory null
        // and end in the one error below, with why telling them apart.
        if (why.empty()) jobs[0].directory = OutputDirectory::open(file.parent_path(), why);
        if (!jobs[0].directory) {
            error = input + ": cannot write " + line.output + ": " + why;
            status = kExitInputFailed;
            return std::nullopt;
        }
        noteAbandoned(*jobs[0].directory, notes);
        jobs[0].output = file;
        jobs[0].name = file.filename().string();
        return jobs;
    }

    const fs::path path = line.output;
    if (!isDirectory) {
        if (fs::exists(path, problem)) {
            error = "the output " + line.output + " is not a directory";
            return std::nullopt;
        }
        // A trailing slash overrides the extension: with several inputs "out.csv" is refused as a
        // likely file name, while "out.csv/" is made as a folder.
        if (line.output.back() != '/' && hasOutputExtension(line.output)) {
            error = "the output " + line.output + " names a file, but " +
                    (line.allSheets ? "--all-sheets writes" : "several inputs write") +
                    " several files: give a directory (end it with '/' to make one)";
            return std::nullopt;
        }
        if (const std::string why = makeDirectories(path); !why.empty()) {
            error = "cannot make the output directory " + line.output + ": " + why;
            status = kExitInputFailed;
            return std::nullopt;
        }
    }
    std::string why;
    // One open directory is shared by all jobs. With Refused, AtomicFile rejects a special file
    // found under an output's name instead of writing into it.
    const auto directory = OutputDirectory::open(path, why, SpecialFiles::Refused);
    if (!directory) {
        error = "cannot write to the output directory " + line.output + ": " + why;
        status = kExitInputFailed;
        return std::nullopt;
    }
    noteAbandoned(*directory, notes);
    // Stems unique among the inputs, so that a/x.sdc and b/x.sdc both get
    // out; a note says which is which.
    UniqueNames stems;
    // Keyed by the base name before it is made unique, so a later input of the same name finds the
    // index of the first one.
    std::map<std::string, size_t> firstOfName;
    auto written = [&](const Job& job) {
        return line.allSheets ? "as " + (path / (job.stem + "-SHEET." + formatExtension(format))).string()
                              : "to " + job.output.string();
    };
    for (Job& job : jobs) {
        const std::string base =
            job.input == "-" ? "stdin" : safeFileComponent(fs::path(job.input).stem().string(), "document");
        // For a/x.sdc and b/x.sdc the base is x both times; the first claims x and the second gets
        // x with a number appended.
        job.stem = stems.claim(base, [&](unsigned n) { return base + "-" + std::to_string(n); });
        const size_t index = size_t(&job - jobs.data());
        const auto first = firstOfName.try_emplace(base, index).first->second;
        job.directory = directory;
        if (line.allSheets) {
            // With all sheets the job carries only the folder and its stem; job.name stays empty,
            // as one document may give several files.
            job.output = path;
        } else {
            job.name = names.claim(job.stem, formatExtension(format));
            job.output = path / job.name;
            if (sameFile(job.input, job.output)) {
                error = "the output " + job.output.string() + " is the input itself";
                return std::nullopt;
            }
        }
        // Comes last because written() reads the stem and output set above; the first job of that
        // name was completed in an earlier pass of the loop.
        if (notes && first != index)
            notes->push_back("note: " + job.input + (line.allSheets ? "'s sheets are" : " is") + " written " +
                             written(job) + " (" + jobs[first].input + ", of the same name, " +
                             written(jobs[first]) + ")");
    }
    return jobs;
}

namespace {

// What a worker keeps of the large arrays of one document for the next: as
// much as one document may hold, up to a quarter of a gigabyte.
constexpr uint64_t kMostKeptForNext = uint64_t(256) << 20;

// A worker's large blocks are kept from one document to the next while it
// converts, and freed when it is done.
struct KeptBetweenDocuments {
    explicit KeptBetweenDocuments(uint64_t maxMemory) {
        // A limit of 0 means none and keeps the full 256 MiB; a limit of 100 MiB keeps 100, one of
        // 1 GiB keeps 256.
        host::keepLargeBlocks(size_t(maxMemory ? std::min(maxMemory, kMostKeptForNext) : kMostKeptForNext));
    }
    ~KeptBetweenDocuments() { host::keepLargeBlocks(0); }
};

} // namespace

ExitStatus runJobs(const host::FilterLibrary& filter, const Settings& settings, const std::vector<Job>& jobs,
                   unsigned threads, NameRegistry& names, Progress& progress, BatchCounts& counts) {
    std::atomic<size_t> next{0}, done{0}, keptOutputs{0};
    std::atomic<bool> failed{false}, fromDamaged{false};
    auto work = [&] {
        const KeptBetweenDocuments kept(settings.maxMemory);
        // fetch_add gives each index to exactly one worker, so no lock is needed; a worker stops
        // at the first index past the end.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            const Converted outcome = convertDocument(filter, settings, jobs[i], names, progress);
            if (outcome == Converted::No) failed = true;
            else if (outcome == Converted::Kept) ++keptOutputs;
            else ++done;
            // A document from a damaged file counts as converted too, and is flagged besides.
            if (outcome == Converted::FromDamaged) fromDamaged = true;
            // Failed and kept jobs advance the progress as well, by the same size that was planned
            // for them.
            progress.advance(jobs[i].size);
        }
    };
    // Capped by the jobs, so 8 threads for 3 jobs become 3, yet at least one. The latch below must
    // count exactly the threads started, or they would wait for ever.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())));
    if (threads == 1) {
        work();
    } else {
        // Every thread is made, with its stack and its heap, before any
        // starts converting: making them changes the address space, which
        // holds up the page faults of the threads already at work.
        std::latch ready(threads);
        auto start = [&] {
            std::free(std::malloc(1)); // the thread's own heap comes with its first allocation
            ready.arrive_and_wait();
            work();
        };
        // Declared after the latch, and so destroyed first: leaving this block joins every thread,
        // which makes the tallies below final.
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(start);
    }
    counts.converted = done;
    counts.kept = keptOutputs;
    // A failure outranks a damaged source when a batch has both.
    return failed ? kExitInputFailed : fromDamaged ? kExitFromDamaged : kExitOk;
}

std::string batchSummary(const BatchCounts& counts, size_t jobs) {
    // Kept outputs are not among the converted: 3 converted, 1 kept and 1 failed read "converted 3
    // of 5 files, 1 kept as it was (--no-clobber)".
    std::string line = "converted " + std::to_string(counts.converted) + " of " + std::to_string(jobs) + " files";
    if (counts.kept)
        line += ", " + std::to_string(counts.kept) + (counts.kept == 1 ? " kept as it was" : " kept as they were") +
                " (--no-clobber)";
    return line;
}

} // namespace sdc::conv
