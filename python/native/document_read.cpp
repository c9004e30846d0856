#include "document_read.h"

#include "batch.h"
#include "conversion.h"

#include "host/driver/document_file.h"
#include "host/driver/document_probe.h"

#include <new>

namespace sdc::python {

namespace {

constexpr uint64_t kKeptSheetBytes = 1024;

class Collector final : public host::DocumentReceiver {
public:
    Collector(const ReadRequest& request, ReadDocument& out) : request_(request), out_(out) {}

    void summary(const host::DocumentSummary& summary) override { out_.summary = summary; }

    bool wantsCells(uint32_t index, const std::string& name) override {
        out_.sheetNames.push_back(name);
        if (found_) return false;
        if (request_.sheetIndex) return index == *request_.sheetIndex;
        if (request_.sheetName) return name == *request_.sheetName;
        return true;
    }

    void sheetDone(host::Sheet& sheet) override {
        if (!sheet.kept) return;
        auto kept = std::make_shared<ReadSheet>();
        kept->sheet.swap(sheet);
        kept->sheet.shrinkToFit(); // kept with the others: the room for more cells is given back
        kept->dateBase = out_.summary.dateBase;
        kept->memory = out_.memory;
        // For as long as the document is read: its cells and texts, and what
        // a sheet takes beside them here and in Python (16,000 small sheets
        // took 15 MB).
        out_.memory->keepHandedSheet(kept->sheet.heldBytes());
        out_.memory->keep(kKeptSheetBytes + kept->sheet.name.size());
        out_.sheets.push_back(std::move(kept));
        found_ = request_.sheetIndex || request_.sheetName;
    }

    bool satisfied() const override { return found_; }

private:
    const ReadRequest& request_;
    ReadDocument& out_;
    bool found_ = false;
};

// sdcconv's own test for a damaged file's message.
bool saysDamaged(const std::string& text) { return text.starts_with("damaged"); }

} // namespace

ProblemKind kindOfOutcome(const host::DriveResult& result, bool isStorage, const std::vector<std::string>& missing,
                          const std::string& text) {
    using host::DocumentOutcome;
    switch (result.outcome) {
    case DocumentOutcome::Completed:
    case DocumentOutcome::Abandoned: return ProblemKind::None;
    case DocumentOutcome::OpenRefused:
        switch (result.openCode) {
        case kFilterProtected: return ProblemKind::Protected;
        case kFilterNoCells: return ProblemKind::NoCells;
        case kFilterBadFile:
            if (isStorage) return missing.empty() ? ProblemKind::Damaged : ProblemKind::NotCalcDocument;
            if (saysDamaged(text)) return ProblemKind::Damaged;
            return text.starts_with("cannot read") ? ProblemKind::Unreadable : ProblemKind::NotCalcDocument;
        default: return ProblemKind::Other;
        }
    case DocumentOutcome::SectionRefused:
    case DocumentOutcome::Damaged: return ProblemKind::Damaged;
    case DocumentOutcome::NoInstance: return ProblemKind::OutOfMemory;
    }
    return ProblemKind::Other;
}

ProblemKind kindOfStorageError(const host::StorageError& error) {
    if (error.kind() == host::StorageError::Kind::NotFound) return ProblemKind::NotFound;
    if (saysDamaged(error.what())) return ProblemKind::Damaged;
    if (error.kind() == host::StorageError::Kind::NotStructuredStorage) return ProblemKind::NotCalcDocument;
    return ProblemKind::Unreadable;
}

Problem readDocument(Reader& reader, const ReadRequest& request, ReadDocument& out) {
    out.memory = std::make_shared<host::MemoryBudget>(request.maxMemory);
    try {
        host::DocumentFile document(request.path, false, out.memory.get());
        std::optional<uint16_t> recorded;
        if (document.isStructuredStorage()) recorded = host::recordedCharacterSetCode(document.handle());
        const host::CharacterSet& characters = request.forcedCharacters ? *request.forcedCharacters
                                               : recorded ? *host::CharacterSet::forRecordedCode(*recorded).set
                                                          : host::CharacterSet::windows1252();
        Collector collector(request, out);
        host::GridSink sink(characters, collector);
        sink.useMemoryBudget(*out.memory);
        // The options sdcconv reads a document with for its JSON output.
        conv::CommandLine line;
        line.format = conv::OutputFormat::Json;
        line.cellFormats = request.cellFormats;
        host::DriveResult result;
        {
            const OptionGate::Pass pass(reader.options, conv::optionsFor(line));
            result = host::runDocument(reader.filter, document.handle(), sink, {});
        }
        document.rethrowFailure();
        if (result.outcome == host::DocumentOutcome::Abandoned) sink.rethrowFailure();
        const bool isStorage = document.isStructuredStorage();
        const std::vector<std::string> missing =
            isStorage && document.storage() && result.outcome == host::DocumentOutcome::OpenRefused
                ? host::missingRequiredStreams(*document.storage())
                : std::vector<std::string>{};
        if (std::string text = conv::describeOutcome(result, isStorage, missing, request.path); !text.empty())
            return {kindOfOutcome(result, isStorage, missing, text), std::move(text)};
        sink.finish();
        sink.rethrowFailure();
        if (const int64_t cut = sink.firstSheetWithoutRecord(); cut >= 0)
            return {ProblemKind::Damaged, "damaged document: " + conv::sheetWithoutRecordText(cut)};
        out.chosenSheetFound = !(request.sheetIndex || request.sheetName) || !out.sheets.empty();
        return {};
    } catch (const host::StorageError& error) {
        return {kindOfStorageError(error), error.what()};
    } catch (const host::MemoryLimitError& error) {
        return {ProblemKind::MemoryLimit, error.what()};
    } catch (const std::bad_alloc&) {
        return {ProblemKind::OutOfMemory, "out of memory"};
    } catch (const std::exception& error) {
        return {ProblemKind::Other, error.what()};
    }
}

} // namespace sdc::python
