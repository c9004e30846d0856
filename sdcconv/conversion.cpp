#include "conversion.h"

#include "host/document_file.h"
#include "host/trace_sink.h"

namespace sdc::conv {

namespace {

std::string openRefusal(int32_t code) {
    switch (code) {
    case kFilterBadFile: return "not a StarOffice Calc document, or a required stream is missing";
    case kFilterNoCells: return "no sheet holds any cell data";
    case kFilterProtected: return "the document is password protected";
    default: return "the filter refused the document (code " + std::to_string(code) + ")";
    }
}

} // namespace

std::string describeOutcome(const host::DriveResult& result) {
    using host::DocumentOutcome;
    switch (result.outcome) {
    case DocumentOutcome::Completed: return {};
    case DocumentOutcome::OpenRefused: return openRefusal(result.openCode);
    case DocumentOutcome::SectionRefused:
        if (result.sectionCode == kFilterBadFile) return "the document summary stream is missing";
        return "the filter could not start sheet " + std::to_string(result.sections + 1) + " (code " +
               std::to_string(result.sectionCode) + ")";
    case DocumentOutcome::Damaged: return "the document is damaged: the filter stopped making progress";
    case DocumentOutcome::NoInstance: return "out of memory: the filter could not start";
    }
    return "unknown outcome";
}

int convertDocument(const host::FilterLibrary& filter, const CommandLine& line, std::FILE* out, std::FILE* err) {
    const char* file = line.input.c_str();
    try {
        host::DocumentFile document(line.input);
        host::TraceSink sink(out);
        const host::DriveResult result = host::runDocument(filter, document.handle(), sink);
        const bool written = sink.flush();
        const std::string problem = describeOutcome(result);
        if (!problem.empty()) {
            std::fprintf(err, "sdcconv: %s: %s\n", file, problem.c_str());
            return kExitInputFailed;
        }
        if (!written) {
            std::fprintf(err, "sdcconv: %s: cannot write the output\n", file);
            return kExitInputFailed;
        }
        return kExitOk;
    } catch (const host::StorageError& error) {
        std::fprintf(err, "sdcconv: %s: %s\n", file, error.what());
        return kExitInputFailed;
    }
}

} // namespace sdc::conv
