/*
 * Reads a document through the filter into a ReadDocument, with the cells of each sheet or of one
 * chosen sheet. readDocument sets up the memory budget and hands the host's reader a Collector,
 * which takes the summary, the objects and the sheet names as they arrive and moves the sheets
 * that were kept into the result. Warnings about content that was passed over gather in
 * incomplete. Exceptions raised while reading come back as a Problem with a kind and words.
 */
#include "document_read.h"

#include "host/driver/document_reading.h"
#include "host/driver/read_profile.h"

#include <new>

namespace sdc::python {

namespace {

// A flat charge for each kept sheet, on top of its cells and name: 16,000 sheets are charged about
// 16.4 MB, which covers the 15 MB measured below.
constexpr uint64_t kKeptSheetBytes = 1024;

class Collector final : public host::DocumentReceiver {
public:
    Collector(const ReadRequest& request, ReadDocument& out) : request_(request), out_(out) {}

    void summary(const host::DocumentSummary& summary) override { out_.summary = summary; }
    void objects(const host::DocumentObjects& objects) override { out_.objects.objects(objects); }

    bool wantsCells(uint32_t index, const std::string& name) override {
        // Stored before any test, so a sheet that is turned down is still named; the message for a
        // missing sheet lists these names.
        out_.sheetNames.push_back(name);
        // Of two sheets with the chosen name, the first one kept wins.
        if (found_) return false;
        if (request_.sheetIndex) return index == *request_.sheetIndex;
        if (request_.sheetName) return name == *request_.sheetName;
        return true;
    }

    void sheetDone(host::Sheet& sheet) override {
        out_.objects.sheetDone(sheet); // its name, and its sizes where objects stand on it
        if (!sheet.kept) return;
        // Worded before the swap below, which takes the contents out of sheet.
        if (sheet.cellsOutside) out_.incomplete.push_back(host::cellsOutsideText(sheet));
        auto kept = std::make_shared<ReadSheet>();
        kept->sheet.swap(sheet);
        // Trimmed before heldBytes is asked, so the budget is charged for the size that stays.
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

    // Stays false when no sheet was chosen, since found_ is set only for a choice.
    bool satisfied() const override { return found_; }

private:
    const ReadRequest& request_;
    ReadDocument& out_;
    bool found_ = false;
};

} // namespace

Problem readDocument(Reader& reader, const ReadRequest& request, ReadDocument& out) {
    out.memory = std::make_shared<host::MemoryBudget>(request.maxMemory);
    try {
        Collector collector(request, out);
        // The options a document is read with for its values.
        host::ReadProfile profile;
        profile.cellFormats = request.cellFormats;
        const host::ReadRequest read{request.path, false, request.forcedCharacters, {}, out.memory.get()};
        host::DocumentRead document;
        {
            // The pass covers only the host's read; the checks after this block need no filter
            // options.
            const OptionGate::Pass pass(reader.options, host::optionsOf(profile));
            document = host::readDocument(reader.filter, read, [&](const host::OpenedDocument&) {
                return host::ReadTarget{nullptr, &collector, out.memory.get(), true};
            });
        }
        if (document.problem) return {document.problem.kind, std::move(document.problem.words)};
        const bool wholeDocument = !(request.sheetIndex || request.sheetName);
        // Someone who asked for one sheet is not warned about others.
        if (const uint64_t past = document.grid ? document.grid->sheetsPastIndex() : 0; past && wholeDocument)
            out.incomplete.push_back(host::sheetsPastIndexText(past));
        if (const host::ReadStop* stop = document.grid ? document.grid->recordsStop() : nullptr;
            stop && host::recordsStopShort(*stop) && wholeDocument)
            out.incomplete.push_back(host::recordsStopText(*stop));
        // With a choice, sheets holds at most the chosen one, so any entry means it was found.
        out.chosenSheetFound = !(request.sheetIndex || request.sheetName) || !out.sheets.empty();
        return {};
    } catch (const host::StorageError& error) {
        return {host::problemOfStorageError(error).kind, error.what()};
    } catch (const host::MemoryLimitError& error) {
        return {ProblemKind::MemoryLimit, error.what()};
    } catch (const std::bad_alloc&) {
        // Has to stand before std::exception, which would catch bad_alloc too and lose its kind.
        return {ProblemKind::OutOfMemory, "out of memory"};
    } catch (const std::exception& error) {
        return {ProblemKind::Other, error.what()};
    }
}

} // namespace sdc::python
