/*
 * Turns failure codes, storage errors and stop positions into a problem kind with user wording.
 * Results of a filter run enter through problemOfRun, which sends refused opens to openRefusal;
 * that one consults the document facts and, for a file that is not a storage, opens it again to
 * judge its first bytes. Stops inside a sheet or among the document's records have text builders
 * of their own, which return bare words so that a caller can use them as a warning or wrap them as
 * damage. Sheet and row positions arrive counted from 0 and are printed from 1. Nothing is kept
 * between calls.
 */
#include "host/driver/read_problem.h"

#include "calc/file_format.h"
#include "host/compound/compound_format.h"
#include "host/driver/document_probe.h"
#include "host/driver/file_kind.h"
#include "host/values/values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sdc::host {

namespace {

// Joins names for a sentence: two give "a and b", three give "a, b and c". An empty list gives an
// empty string.
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// The one place that sets salvageHelps, so every problem built here counts as damage that a
// salvage reading may get past; the other returns leave the flag false.
ReadProblem damaged(std::string words) {
    return {ProblemKind::Damaged, std::move(words), true};
}

// The bad-file code covers several situations, so the facts gathered about the file decide between
// them, from the broadest (no storage at all) to the narrowest (streams present but unreadable).
// The order matters: the missing list says something about the document only once the file is
// known to be a storage.
ReadProblem openRefusal(const DriveResult& run, const DocumentFacts& facts) {
    const std::vector<std::string>& missing = facts.missing;
    switch (run.openCode) {
    case kFilterBadFile:
        if (!facts.isStorage) return problemOfNonStorage(facts.path);
        // Without the main document stream the file may belong to another program, and naming that
        // is more useful than listing absent streams. When describeOtherStorage gives no words,
        // control falls through to the missing-stream messages below.
        if (std::find(missing.begin(), missing.end(), calc::kStreamDocument) != missing.end())
            if (std::string other = describeOtherStorage(facts.path); !other.empty())
                return {ProblemKind::NotCalcDocument, std::move(other)};
        if (missing.size() == 1)
            return {ProblemKind::NotCalcDocument,
                    "not a StarOffice Calc document: it has no " + missing[0] + " stream"};
        if (!missing.empty())
            return {ProblemKind::NotCalcDocument,
                    "not a StarOffice Calc document: it has no " + listed(missing) + " streams"};
        // Every stream is listed, yet one cannot be opened: its entry or the
        // mini stream that holds it leads nowhere.
        return damaged("damaged OLE2 compound file: the document's streams are listed in it but cannot be read");
    // These two codes describe a readable file, so they bypass damaged() and offer no salvage.
    case kFilterNoCells: return {ProblemKind::NoCells, "the document has no cells: none of its sheets holds any data"};
    case kFilterProtected:
        return {ProblemKind::Protected, "the document is password protected; protected documents cannot be read"};
    default: return {ProblemKind::Other, "the filter refused the document (code " + std::to_string(run.openCode) + ")"};
    }
}

} // namespace

// An abandoned run yields no problem, just like a completed one, so a caller that must tell the
// two apart has to look at run.outcome itself.
ReadProblem problemOfRun(const DriveResult& run, const DocumentFacts& facts) {
    switch (run.outcome) {
    case DocumentOutcome::Completed:
    case DocumentOutcome::Abandoned: return {};
    case DocumentOutcome::OpenRefused: return openRefusal(run, facts);
    case DocumentOutcome::SectionRefused:
        // A bad-file code at the start of a section is put down to the properties stream instead
        // of a sheet, so no sheet number is given.
        if (run.sectionCode == kFilterBadFile)
            return damaged(std::string("damaged document: its ") + calc::kStreamProperties + " stream cannot be read");
        // Here run.sections counts the sheets before the refused one, hence the 1 added: with
        // sections at 2, sheet 3 could not be started. In the Damaged case below the current sheet
        // is already counted, so the same 2 names sheet 2.
        return damaged("damaged document: sheet " + std::to_string(run.sections + 1) + " cannot be started (code " +
                       std::to_string(run.sectionCode) + ")");
    case DocumentOutcome::Damaged:
        return damaged("damaged document: reading sheet " + std::to_string(run.sections) + " stopped making progress");
    case DocumentOutcome::NoInstance: return {ProblemKind::OutOfMemory, "out of memory: the filter could not start"};
    }
    // Reached just when outcome holds a value outside the cases above. The switch has no default,
    // which lets a compiler warn when a new outcome is not handled.
    return {ProblemKind::Other, "unknown outcome"};
}

// The kind comes from the error's own kind and the words are passed on unchanged. Storage error
// kinds without a case here become Unreadable, and none of these results suggests salvage.
ReadProblem problemOfStorageError(const StorageError& error) {
    switch (error.kind()) {
    case StorageError::Kind::NotFound: return {ProblemKind::NotFound, error.what()};
    case StorageError::Kind::NotStructuredStorage: return {ProblemKind::NotCalcDocument, error.what()};
    default: return {ProblemKind::Unreadable, error.what()};
    }
}

ReadProblem problemOfDamage(std::string words) {
    return damaged(std::move(words));
}

ReadProblem problemOfNonStorage(const std::string& path) {
    // The deleter closes the file on each return path below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {ProblemKind::Unreadable, std::string("cannot read the file: ") + std::strerror(errno)};
    // Enough for the first entries of a ZIP archive, which say what it holds.
    std::vector<unsigned char> head(64 * 1024);
    const size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (got == 0) return {ProblemKind::NotCalcDocument, "the file is empty"};
    // This test comes before the general one because a file with the compound signature that still
    // failed to open as a storage is damaged, not foreign. The size check keeps a very short file
    // from being compared through the zero bytes that fill the rest of the buffer.
    if (got >= sizeof cfb::kSignature && std::memcmp(head.data(), cfb::kSignature, sizeof cfb::kSignature) == 0)
        return damaged("damaged OLE2 compound file (truncated, or its sector tables are broken)");
    if (const std::string kind = fileKindOfBytes(head.data(), got); !kind.empty())
        return {ProblemKind::NotCalcDocument, kind + ", not a StarOffice Calc document"};
    return {ProblemKind::NotCalcDocument, "not an OLE2 compound file, so not a StarOffice Calc document"};
}

// Causes other than the two tested are worded as a wrong length. Those two are the same pair that
// recordsStopShort accepts, so a new cause has to be placed in both functions, or its words and
// its severity will disagree.
std::string recordsStopText(const ReadStop& stop) {
    // The format prints an unsigned int, at most "0xFFFFFFFF" for 32 bits: 11 bytes with the
    // terminator, so 16 are enough.
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%X", stop.offset);
    const std::string after = "sheet " + std::to_string(stop.sheet + 1);
    if (stop.cause == kStoppedByEndMark)
        return std::string("the document's records stop at offset ") + offset +
               ", at an end-of-data mark (a record tagged 0xFFFF) where more of the stream follows: what lay after " +
               after + " (sheets too, perhaps) is not read";
    if (stop.cause == kStoppedByStreamEnd)
        return std::string("the document stream ends at offset ") + offset +
               ", before the end its records give: what lay after " + after + " (sheets too, perhaps) is lost";
    return std::string("the document's records go astray at offset ") + offset +
           ", where a record runs past their end (a length is wrong): the sheets after " + after + " cannot be found";
}

bool recordsStopShort(const ReadStop& stop) {
    return stop.cause == kStoppedByStreamEnd || stop.cause == kStoppedByEndMark;
}

// Builds the place first, then the cause. For example, sheet 1, column C and offset 0x3A10 in the
// cell list give "sheet 2, the cell list of column C at offset 0x3A10: ...". A unit without its
// own case is described as the cells of the column.
std::string readStopText(const ReadStop& stop) {
    std::string where;
    switch (stop.unit) {
    // This is the one place worded without a column name: the stop fell in the number that would
    // have given it.
    case kStoppedInColumnNumber: where = "the column number of a block"; break;
    case kStoppedInRecordHeader: where = "a record in the block of column " + columnName(stop.column); break;
    case kStoppedInCellList: where = "the cell list of column " + columnName(stop.column); break;
    case kStoppedInFormulaLengths: where = "the formula lengths after the cell list of column " + columnName(stop.column); break;
    default: where = "the cells of column " + columnName(stop.column); break;
    }
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%X", stop.offset);
    return "sheet " + std::to_string(stop.sheet + 1) + ", " + where + " at offset " + offset + ": " +
           (stop.cause == kStoppedByStreamEnd ? "it runs past the end of the stream" : "it runs past the end of what holds it");
}

std::string sheetWithoutRecordText(int64_t sheet, const ReadStop* stop) {
    // A stop explains this sheet only if it carries the same sheet index; a null stop, or one from
    // another sheet, ends in the general wording at the bottom. A stop among the document's
    // records for a cause other than the end mark ends there too.
    if (stop && stop->sheet == sheet && stop->unit == kStoppedInDocumentRecords && stop->cause == kStoppedByEndMark) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%X", stop->offset);
        return "sheet " + std::to_string(sheet + 1) + " ends without its sheet record: its records stop at offset " +
               offset + ", at an end-of-data mark (a record tagged 0xFFFF) where more of the stream follows";
    }
    // Document-record stops are kept out because readStopText would word them as a place in a
    // column's cells.
    if (stop && stop->sheet == sheet && stop->unit != kStoppedInDocumentRecords)
        return readStopText(*stop) + "; the sheet ends without its sheet record";
    return "sheet " + std::to_string(sheet + 1) +
           " ends without its sheet record (the stream is cut short, or a length in it is wrong)";
}

ReadProblem problemOfSheetWithoutRecord(int64_t sheet, const ReadStop* stop) {
    return damaged("damaged document: " + sheetWithoutRecordText(sheet, stop));
}

std::string cellsOutsideText(const Sheet& sheet) {
    return "sheet " + std::to_string(sheet.index + 1) + " \"" + sheet.name +
           "\": " + std::to_string(sheet.cellsOutside) + " cells lie outside its " + std::to_string(sheet.rows) +
           " rows x " + std::to_string(sheet.columns) + " columns and were left out (the document is damaged)";
}

// Expects past to be at least 1, the number of sheets beyond the limit. With 3, the total is the
// limit plus 3 and the sentence ends "the last 3 are left out"; 1 gets its own singular form.
std::string sheetsPastIndexText(uint64_t past) {
    return "the document has " + std::to_string(kMostSheetsRead + past) + " sheets, and only the first " +
           std::to_string(kMostSheetsRead) + " can be read: " +
           (past == 1 ? std::string("the last one is left out") : "the last " + std::to_string(past) + " are left out");
}

} // namespace sdc::host
