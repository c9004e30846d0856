#include "conversion.h"

#include "came_out.h"
#include "output_formats.h"
#include "output_target.h"
#include "standard_input.h"

#include "host/driver/document_probe.h"
#include "host/driver/document_reading.h"
#include "host/objects/chart_plan.h"
#include "host/objects/object_storages.h"
#include "host/sinks/grid_sink.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <new>

namespace sdc::conv {

namespace {

// Which set the texts are read in and why, for -f info; and, when they are
// not read in the set the document records, a note for stderr.
struct CharacterSetChoice {
    // Not owned; whoever uses the choice relies on the set outliving it.
    const host::CharacterSet* set;
    // info is handed to the writer; note is empty when there is nothing to tell the user.
    std::string info, note;
};

CharacterSetChoice describeCharacters(const host::CharacterChoice& choice) {
    const std::string& name = choice.set->name();
    if (choice.forced) return {choice.set, name + " (as asked with --encoding)", ""};
    if (!choice.recorded)
        return {choice.set, name + " (the document records none)",
                "note: the document records no character set; texts read as " + name};
    const host::RecordedCharacterSet& recorded = *choice.recorded;
    if (recorded.fellBack)
        return {choice.set,
                name + " (the document records " + recorded.recorded + ", " + recorded.caveat + ")",
                "note: the document records " + recorded.recorded + ", " + recorded.caveat + "; texts read as " +
                    name};
    if (!recorded.caveat.empty())
        return {choice.set, name + " (recorded in the document: " + recorded.caveat + ")",
                "note: texts in " + recorded.recorded + ": " + recorded.caveat};
    return {choice.set, name + " (recorded in the document)", ""};
}

// The document's output: where it goes and the writer that fills it.
// Whatever the writer holds goes when this goes, unless it was committed.
struct Outputs {
    // Declared before the writer and so destroyed after it, because a writer such as
    // CsvSheetWriter keeps a reference to the target until it goes.
    std::unique_ptr<OutputTarget> target;
    std::unique_ptr<DocumentWriter> writer;
};

Outputs makeOutputs(const Settings& settings, const Job& job, NameRegistry& names, std::string characterSet,
                    const std::vector<std::string>& damage, OutputBudget* budget, host::MemoryBudget& memory) {
    Outputs o;
    WriterContext context{settings,
                          job,
                          names,
                          std::filesystem::path(job.input).filename().string(),
                          std::move(characterSet),
                          damage,
                          [&]() -> OutputTarget& {
                              if (!o.target) {
                                  o.target = job.directory
                                                 ? OutputTarget::toFile(job.directory, job.name, settings.existing)
                                                 : OutputTarget::toStandardOutput();
                                  if (budget) o.target = OutputTarget::withBudget(std::move(o.target), *budget);
                              }
                              return *o.target;
                          },
                          budget,
                          memory};
    o.writer = formatRow(settings.format).makeWriter(context);
    if (settings.shown && settings.format != OutputFormat::Trace) o.writer->showNumbers(*settings.shown);
    return o;
}

// Said after a damaged file's error that a salvage may get past.
constexpr const char* kSalvageHint = "; --salvage recovers what is left of it";

// What a salvage found, one line each: the container's problems, then how
// each stream was come by.
std::vector<std::string> salvageLines(const host::SalvagedFile& salvaged) {
    std::vector<std::string> lines = salvaged.problems;
    for (const host::RecoveredStream& stream : salvaged.streams) lines.push_back(stream.name + ": " + stream.describe());
    return lines;
}

// Counts the sheets and cells that came out, on their way to the writer.
class CountingReceiver final : public host::DocumentReceiver {
public:
    explicit CountingReceiver(host::DocumentReceiver& to) : to_(to) {}
    void summary(const host::DocumentSummary& summary) override { to_.summary(summary); }
    void cellStyle(const host::CellStyle& style) override { to_.cellStyle(style); }
    void objects(const host::DocumentObjects& objects) override {
        objects_ = objects;
        to_.objects(objects);
    }
    const host::DocumentObjects& documentObjects() const { return objects_; }
    bool keepsLook() const override { return to_.keepsLook(); }
    bool keepsTextRuns() const override { return to_.keepsTextRuns(); }
    bool wantsNumberFormats() const override { return to_.wantsNumberFormats(); }
    void numberFormat(const host::NumberFormatDescription& format) override { to_.numberFormat(format); }
    void formatLanguage(uint32_t language) override { to_.formatLanguage(language); }
    bool wantsCells(uint32_t index, const std::string& name) override { return to_.wantsCells(index, name); }
    void sheetDone(host::Sheet& sheet) override {
        ++sheets_;
        cells_ += sheet.cellCount;
        leftOut_ += sheet.leftOut;
        if (sheet.cellsOutside) outside_.push_back(host::cellsOutsideText(sheet));
        to_.sheetDone(sheet);
    }
    // A line for each sheet that had cells outside its size.
    const std::vector<std::string>& outside() const { return outside_; }
    bool satisfied() const override { return to_.satisfied(); }
    std::string cameOut() const { return cameOutText(sheets_, cells_, leftOut_); }
    uint64_t leftOut() const { return leftOut_.total(); }

private:
    host::DocumentReceiver& to_;
    host::DocumentObjects objects_;
    uint64_t sheets_ = 0, cells_ = 0;
    host::CellsLeftOut leftOut_;
    std::vector<std::string> outside_;
};

// Of the notes on objects, at most this many; the rest are counted.
constexpr size_t kMostObjectNotes = 24;

// One note for the objects the output leaves out, one for those that stand
// on no sheet, then what could not be read of those it keeps.
std::vector<std::string> objectNotes(const host::DocumentObjects& objects, const DocumentWriter& writer,
                                     std::string format) {
    std::vector<std::string> notes;
    if (objects.empty()) return notes;
    for (char& c : format) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto onSheet = [](const host::DocumentObject& o) { return o.onSheet(); };
    auto were = [](const host::ObjectCount& n) { return n.count == 1 ? " was" : " were"; };
    const host::ObjectCount left =
        host::countObjects(objects, [&](const host::DocumentObject& o) { return onSheet(o) && !writer.carries(o.kind); });
    if (left.count) notes.push_back(left.text + were(left) + " not converted to " + format);
    const host::ObjectCount nowhere =
        host::countObjects(objects, [&](const host::DocumentObject& o) { return !onSheet(o); });
    if (nowhere.count) notes.push_back(nowhere.text + " on pages past the document's last sheet" + were(nowhere) + " left out");
    for (const std::string& note : objects.notes) notes.push_back(note);
    // What could not be carried of each object, one line for each, by its
    // name and sheet; past the first few, a count.
    // An object of no kind known is named too by an output that carries some.
    const bool carriesSome = writer.carries(host::ObjectKind::Chart) || writer.carries(host::ObjectKind::Formula);
    uint64_t more = 0;
    for (const host::DocumentObject& o : objects.objects) {
        const bool carried = writer.carries(o.kind);
        if (!onSheet(o) || !(carried || (o.kind == host::ObjectKind::Other && carriesSome))) continue;
        std::string problems = o.problem;
        if (const auto plan = carried ? host::planChart(o) : std::nullopt)
            for (const std::string& note : plan->notes) problems += (problems.empty() ? "" : "; ") + note;
        if (problems.empty()) continue;
        if (notes.size() >= kMostObjectNotes) {
            ++more;
            continue;
        }
        const std::string named = o.name.empty() ? "" : " \"" + o.name + "\"";
        notes.push_back(host::objectKindName(o.kind) + named + " on sheet " + std::to_string(o.sheet + 1) + ": " + problems);
    }
    if (more)
        notes.push_back(std::to_string(more) + (more == 1 ? " more object was" : " more objects were") +
                        " not carried whole (-f json gives each its \"problem\")");
    return notes;
}

} // namespace

Converted convertDocument(const host::FilterLibrary& filter, const Settings& settings, const Job& job,
                          NameRegistry& names, Progress& progress) {
    const std::string shownName = job.input == "-" ? "standard input" : job.input;
    auto report = [&](const std::string& what) { progress.message("sdcconv: " + shownName + ": " + what); };
    // Outlives the outputs, for the message when it stopped them.
    std::optional<OutputBudget> budget;
    OutputBudget* outputBudget = nullptr;
    host::MemoryBudget memory(settings.maxMemory);
    try {
        if (settings.existing == Existing::Keep && job.directory && !job.name.empty() &&
            ::faccessat(job.directory->fd(), job.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!settings.quiet) report("note: " + job.output.string() + " exists; kept as it is (--no-clobber)");
            return Converted::Kept;
        }
        if (job.directory && !job.name.empty()) job.directory->checkNotSpecial(job.name);
        const std::string& path = job.input == "-" ? standardInputPath(settings.maxMemory) : job.input;
        std::error_code unknownSize;
        const uint64_t inputBytes = std::filesystem::file_size(path, unknownSize);
        // Standard input is held in memory while the document is read.
        host::BudgetHold inputHeld(memory);
        if (job.input == "-" && !unknownSize) inputHeld.add(inputBytes);
        if (const uint64_t limit = outputLimit(settings.maxOutput, unknownSize ? 0 : inputBytes))
            outputBudget = &budget.emplace(limit);
        // The filter's calls go to the writer's own sink, or are rebuilt into sheets.
        std::optional<Outputs> outputs;
        std::optional<CountingReceiver> counted;
        CharacterSetChoice characters{};
        std::vector<std::string> damage;
        host::ReadRequest request{path, settings.salvage, settings.forcedCharacters, settings.driver, &memory};
        const host::DocumentRead read = host::readDocument(filter, request, [&](const host::OpenedDocument& opened) {
            if (const host::SalvagedFile* salvaged = opened.file.salvage()) damage = salvageLines(*salvaged);
            characters = describeCharacters(opened.characters);
            outputs = makeOutputs(settings, job, names, characters.info, damage, outputBudget, memory);
            counted.emplace(*outputs->writer);
            return host::ReadTarget{outputs->writer->callSink(), &*counted, &memory, settings.embeddedObjects};
        });
        const bool salvaged = read.file && read.file->salvage();
        auto reportDamage = [&](const std::string& headline, const std::string& cameOut) {
            report(headline);
            for (const std::string& line : damage) report("  " + line);
            if (!cameOut.empty()) report("  came out: " + cameOut);
        };
        if (const host::ReadProblem& problem = read.problem) {
            if (!read.file) {
                report(problem.words + (!settings.salvage && problem.salvageHelps ? kSalvageHint : ""));
                return Converted::No;
            }
            outputs->writer->abandon();
            if (salvaged)
                reportDamage("damaged file: nothing could be converted: " + problem.words, "");
            else
                report(problem.words + (problem.salvageHelps ? kSalvageHint : ""));
            return Converted::No;
        }
        const host::GridSink* grid = read.grid.get();
        const std::string& cutSheet = read.cut;
        outputs->writer->finish();
        if (grid && !characters.note.empty() && !settings.quiet) report(characters.note); // the trace keeps the bytes
        if (const std::string note = outputs->writer->note(); !note.empty() && !settings.quiet)
            report("note: " + note);
        if (!settings.quiet) {
            for (const std::string& note : outputs->writer->shownNotes()) report("note: " + note);
            for (const std::string& note : objectNotes(counted->documentObjects(), *outputs->writer,
                                                       formatRow(settings.format).name))
                report("note: " + note);
        }
        // What could not be read is said even with -q: cells a damaged count
        // put outside their sheet, and sheets past those the filter indexes.
        bool incomplete = !counted->outside().empty();
        for (const std::string& line : counted->outside()) report("warning: " + line);
        if (const uint64_t past = grid ? grid->sheetsPastIndex() : 0) {
            report("warning: " + host::sheetsPastIndexText(past));
            incomplete = true;
        }
        if (const host::ReadStop* stop = grid ? grid->recordsStop() : nullptr;
            stop && host::recordsStopShort(*stop) && cutSheet.empty()) {
            report("warning: " + host::recordsStopText(*stop));
            incomplete = true;
        }
        // Cells the filter read and left out (with --salvage, also of a sound
        // container whose streams are damaged) make the output incomplete.
        if (!salvaged && cutSheet.empty() && counted->leftOut() == 0)
            return incomplete ? Converted::FromDamaged : Converted::Yes;
        std::string headline = "converted from a damaged file; the output may be incomplete";
        if (!cutSheet.empty()) headline += "; " + cutSheet;
        reportDamage(headline, grid ? counted->cameOut() : std::string());
        return Converted::FromDamaged;
    } catch (const host::StorageError& error) {
        report(host::problemOfStorageError(error).words);
    } catch (const OutputExists& kept) {
        if (!settings.quiet) report(std::string("note: ") + kept.what());
        return Converted::Kept;
    } catch (const OutputError& error) {
        if (outputBudget && outputBudget->exceeded())
            report("stopped: the document's output would pass " +
                   (settings.maxOutput ? "the --max-output limit of " + std::to_string(outputBudget->limit()) + " bytes"
                                       : sizeText(outputBudget->limit()) + ", the most a document of its size may " +
                                             "write by default (1,000 times its size, at least 1 GiB; " +
                                             "--max-output SIZE sets another limit, --max-output 0 none)") +
                   (job.directory ? "; nothing of it was kept" : ""));
        else
            report(error.what());
    } catch (const host::MemoryLimitError& error) {
        report("stopped: the document needs more memory than the --max-memory limit of " + std::to_string(error.limit) +
               " bytes" + (job.directory ? "; nothing of it was kept" : ""));
    } catch (const std::bad_alloc&) {
        report("out of memory");
    } catch (const std::exception& error) {
        report(error.what());
    }
    return Converted::No;
}

} // namespace sdc::conv
