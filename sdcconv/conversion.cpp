#include "conversion.h"

#include "info_writer.h"
#include "json_writer.h"
#include "output_target.h"
#include "xlsx_writer.h"

#include "host/document_file.h"
#include "host/document_probe.h"
#include "host/grid_sink.h"
#include "host/trace_sink.h"

#include <memory>
#include <new>

namespace sdc::conv {

namespace {

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

std::string openRefusal(const host::DriveResult& result, bool isStorage, const std::vector<std::string>& missing,
                        const std::string& path) {
    switch (result.openCode) {
    case kFilterBadFile:
        if (!isStorage) return host::describeNonStorage(path);
        if (missing.size() == 1) return "not a StarOffice Calc document: it has no " + missing[0] + " stream";
        if (!missing.empty()) return "not a StarOffice Calc document: it has no " + listed(missing) + " streams";
        return "the document's streams cannot be read (damaged, or out of memory)";
    case kFilterNoCells: return "the document has no cells: none of its sheets holds any data";
    case kFilterProtected: return "the document is password protected; protected documents cannot be read";
    default: return "the filter refused the document (code " + std::to_string(result.openCode) + ")";
    }
}

std::string characterSetNote(const host::CharacterSet& set, bool forced, std::optional<uint16_t> code) {
    if (forced) return set.name() + " (as asked with --encoding)";
    if (!code) return set.name() + " (the document records none)";
    if (*code == 1 || *code == 2) return set.name() + " (recorded in the document)";
    return set.name() + " (the document records an unknown set, " + std::to_string(*code) + ")";
}

// Whatever the writer holds goes when this goes, unless it was committed.
struct Outputs {
    std::unique_ptr<OutputTarget> target;
    std::unique_ptr<DocumentWriter> writer;
    CsvSheetWriter* csv = nullptr;
    CsvAllSheetsWriter* allSheets = nullptr;
};

Outputs makeOutputs(const Settings& settings, const Job& job, NameRegistry& names, const std::string& characterSet) {
    Outputs o;
    const std::string fileName = std::filesystem::path(job.input).filename().string();
    auto target = [&](bool spool) {
        if (!job.output.empty()) return OutputTarget::toFile(job.output);
        return spool ? OutputTarget::spooledToStandardOutput() : OutputTarget::toStandardOutput();
    };
    switch (settings.format) {
    case OutputFormat::Csv:
    case OutputFormat::Tsv:
        if (settings.allSheets) {
            auto writer = std::make_unique<CsvAllSheetsWriter>(job.output, job.stem, formatExtension(settings.format),
                                                               names, settings.csv);
            o.allSheets = writer.get();
            o.writer = std::move(writer);
        } else {
            o.target = target(false); // the sheet is written at the end, whole
            auto writer = std::make_unique<CsvSheetWriter>(*o.target, settings.csv, settings.sheet);
            o.csv = writer.get();
            o.writer = std::move(writer);
        }
        break;
    case OutputFormat::Json:
        o.target = target(true);
        o.writer = std::make_unique<JsonWriter>(*o.target, fileName);
        break;
    case OutputFormat::Xlsx: o.writer = std::make_unique<XlsxWriter>(job.output); break;
    case OutputFormat::Info:
        o.target = target(false);
        o.writer = std::make_unique<InfoWriter>(*o.target, fileName, characterSet);
        break;
    case OutputFormat::Trace: break;
    }
    return o;
}

// The call trace: written as it comes; a file output still appears only whole.
bool convertToTrace(const host::FilterLibrary& filter, const Settings& settings, const Job& job,
                    host::DocumentFile& document, std::string& problem) {
    std::unique_ptr<OutputTarget> target =
        job.output.empty() ? OutputTarget::toStandardOutput() : OutputTarget::toFile(job.output);
    host::DriveResult result;
    bool written;
    {
        host::TraceSink sink(target->file());
        result = host::runDocument(filter, document.handle(), sink, settings.driver);
        written = sink.flush();
    }
    const bool isStorage = document.isStructuredStorage();
    problem = describeOutcome(result, isStorage,
                              isStorage && result.outcome == host::DocumentOutcome::OpenRefused
                                  ? host::missingRequiredStreams(*document.storage())
                                  : std::vector<std::string>{},
                              job.input);
    if (!problem.empty()) return false;
    if (!written) throw writeError(*target, 0);
    target->commit();
    return true;
}

} // namespace

std::string describeOutcome(const host::DriveResult& result, bool isStorage,
                            const std::vector<std::string>& storageMissing, const std::string& path) {
    using host::DocumentOutcome;
    switch (result.outcome) {
    case DocumentOutcome::Completed:
    case DocumentOutcome::Abandoned: return {};
    case DocumentOutcome::OpenRefused: return openRefusal(result, isStorage, storageMissing, path);
    case DocumentOutcome::SectionRefused:
        if (result.sectionCode == kFilterBadFile)
            return "damaged document: its SfxDocumentInfo stream cannot be read";
        return "damaged document: sheet " + std::to_string(result.sections + 1) + " cannot be started (code " +
               std::to_string(result.sectionCode) + ")";
    case DocumentOutcome::Damaged:
        return "damaged document: reading sheet " + std::to_string(result.sections) +
               " stopped making progress";
    case DocumentOutcome::NoInstance: return "out of memory: the filter could not start";
    }
    return "unknown outcome";
}

bool convertDocument(const host::FilterLibrary& filter, const Settings& settings, const Job& job,
                     NameRegistry& names, Progress& progress) {
    auto report = [&](const std::string& what) { progress.message("sdcconv: " + job.input + ": " + what); };
    try {
        host::DocumentFile document(job.input);
        if (settings.format == OutputFormat::Trace) {
            std::string problem;
            if (convertToTrace(filter, settings, job, document, problem)) return true;
            report(problem);
            return false;
        }

        std::optional<uint16_t> recorded;
        if (document.isStructuredStorage()) recorded = host::recordedCharacterSetCode(document.handle());
        const host::CharacterSet& characters = settings.forcedCharacters
                                                   ? *settings.forcedCharacters
                                                   : host::CharacterSet::forRecordedCode(recorded.value_or(1));
        Outputs outputs =
            makeOutputs(settings, job, names, characterSetNote(characters, settings.forcedCharacters, recorded));

        host::GridSink sink(characters, *outputs.writer);
        const host::DriveResult result = host::runDocument(filter, document.handle(), sink, settings.driver);
        if (result.outcome == host::DocumentOutcome::Abandoned) sink.rethrowFailure();
        const bool isStorage = document.isStructuredStorage();
        const std::string problem = describeOutcome(
            result, isStorage,
            isStorage && result.outcome == host::DocumentOutcome::OpenRefused
                ? host::missingRequiredStreams(*document.storage())
                : std::vector<std::string>{},
            job.input);
        if (!problem.empty()) {
            outputs.writer->abandon();
            report(problem);
            return false;
        }
        sink.finish();
        sink.rethrowFailure();
        if (const int64_t cut = sink.firstSheetWithoutRecord(); cut >= 0) {
            outputs.writer->abandon();
            report("damaged document: sheet " + std::to_string(cut + 1) +
                   " ends without its sheet record (the stream is cut short, or a length in it is wrong)");
            return false;
        }
        outputs.writer->finish();

        if (outputs.csv && !settings.quiet && !settings.sheet.given() && outputs.csv->moreSheets())
            report("note: wrote the first of several sheets, \"" + outputs.csv->writtenName() +
                   "\"; -f info lists them, --sheet picks one, --all-sheets -o DIR writes each");
        return true;
    } catch (const host::StorageError& error) {
        report(error.what());
    } catch (const OutputError& error) {
        report(error.what());
    } catch (const std::bad_alloc&) {
        report("out of memory");
    } catch (const std::exception& error) {
        report(error.what());
    }
    return false;
}

} // namespace sdc::conv
