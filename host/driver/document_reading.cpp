/*
 * Takes a path through to rebuilt sheets, or to a worded reason for what stopped the reading.
 * readDocument opens the file, settles the character set, asks the caller's target where the
 * output goes, then lets runDocument push the filter's calls into that sink. The order matters:
 * target is shown the chosen character set, and the grid sink is built with it. Trouble ends up in
 * problem or, for some stops under salvage, in cut, with the sheets kept.
 */
#include "host/driver/document_reading.h"

#include "host/driver/document_probe.h"
#include "host/objects/object_storages.h"

namespace sdc::host {

namespace {

CharacterChoice chooseCharacters(const CharacterSet* forced, std::optional<uint16_t> code) {
    if (forced) return {forced, true, std::nullopt};
    if (!code) return {&CharacterSet::windows1252(), false, std::nullopt};
    RecordedCharacterSet recorded = CharacterSet::forRecordedCode(*code);
    // Braced values are evaluated left to right, so the set pointer is copied out before recorded
    // is moved.
    return {recorded.set, false, std::move(recorded)};
}

// The required streams a document lacks, looked up only for a refused open:
// those the salvage did not find, or those the storage's root has not.
std::vector<std::string> missingStreams(DocumentFile& file, const DriveResult& run) {
    std::vector<std::string> missing;
    // A salvaged file is searched whatever the run's outcome, a storage only after a refused open.
    if (const SalvagedFile* salvaged = file.salvage()) {
        for (const std::string& name : requiredStreams())
            if (!salvaged->find(name)) missing.push_back(name);
    } else if (file.storage() && run.outcome == DocumentOutcome::OpenRefused) {
        missing = missingRequiredStreams(*file.storage());
    }
    return missing;
}

} // namespace

std::optional<CharacterSet> characterSetNamed(const std::string& name, std::string* problem) {
    std::optional<CharacterSet> set = CharacterSet::byName(name);
    if (!set) *problem = "unknown character set: " + name + " (iconv -l lists the names)";
    return set;
}

DocumentRead readDocument(const FilterLibrary& filter, const ReadRequest& request,
                          const std::function<ReadTarget(const OpenedDocument&)>& target) {
    DocumentRead read;
    try {
        read.file = std::make_unique<DocumentFile>(request.path, request.salvage, request.memory);
    } catch (const StorageError& error) {
        read.problem = problemOfStorageError(error);
        return read;
    }
    DocumentFile& file = *read.file;
    if (!file.damage().empty()) {
        read.problem = problemOfDamage(file.damage());
        read.file.reset(); // not opened: the filter never sees it
        return read;
    }
    const bool isStorage = file.isStructuredStorage();
    read.characters =
        chooseCharacters(request.forcedCharacters, isStorage ? recordedCharacterSetCode(file.handle()) : std::nullopt);
    const ReadTarget to = target(OpenedDocument{file, read.characters});
    OutputSink* sink = to.calls;
    if (!sink) {
        // A target that names no sink must name a receiver, since sheets is dereferenced here.
        read.grid = std::make_unique<GridSink>(*read.characters.set, *to.sheets);
        if (to.memory) read.grid->useMemoryBudget(*to.memory);
        if (Ole2Storage* storage = file.storage(); storage && to.storedObjects)
            read.grid->useStoredObjects(storageLookup(storage->file()), storage->file().rootStorageNames());
        sink = read.grid.get();
    }
    read.run = runDocument(filter, file.handle(), *sink, request.driver);
    // A failure the file kept during the run comes first, before the outcome is put down to the
    // document.
    file.rethrowFailure();
    if (read.grid && read.run.outcome == DocumentOutcome::Abandoned) read.grid->rethrowFailure();
    // A salvage that stops where the data stops keeps what came before.
    if (request.salvage && read.run.outcome == DocumentOutcome::Damaged) {
        // The driver raises sections before a sheet's first read, so a stall in the second sheet
        // gives "sheet 2".
        read.cut = "reading sheet " + std::to_string(read.run.sections) + " stopped making progress";
    } else {
        read.problem = problemOfRun(read.run, {isStorage, missingStreams(file, read.run), request.path});
        if (read.problem) return read;
    }
    if (read.grid) {
        read.grid->finish();
        // For a run that was not abandoned, a failure of the grid surfaces here, after finish.
        read.grid->rethrowFailure();
        if (const int64_t sheet = read.grid->firstSheetWithoutRecord(); sheet >= 0) {
            // Where the sheet's cells were read whole, an end-of-data mark among
            // its records may be what stopped them.
            const ReadStop* stop = read.grid->readStop();
            // If sheet 3 lacks its record and the read stop concerns sheet 1, or there is none, a
            // records stop caused by an end mark gives the reason instead.
            if (const ReadStop* records = read.grid->recordsStop();
                (!stop || stop->sheet != sheet) && records && records->cause == kStoppedByEndMark)
                stop = records;
            if (!request.salvage)
                read.problem = problemOfSheetWithoutRecord(sheet, stop);
            else
                read.cut = sheetWithoutRecordText(sheet, stop);
        } else if (const ReadStop* stop = read.grid->recordsStop(); stop && !recordsStopShort(*stop)) {
            // No sheet lacks its record here, yet the records stopped short. Under salvage this
            // text replaces one set above for a stalled read.
            if (!request.salvage)
                read.problem = problemOfDamage("damaged document: " + recordsStopText(*stop));
            else
                read.cut = recordsStopText(*stop);
        }
    }
    return read;
}

} // namespace sdc::host
