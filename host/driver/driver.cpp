/*
 * Runs a filter instance over a document and decides when to stop. The constructor fills the
 * routine table, creates the instance and registers the sink's output routines; only then can
 * entry points be called. Each stepped entry point goes through step, which compares the shared
 * target_ before and after the call to learn what the filter emitted. run relies on those effects,
 * more than on return codes, to tell a sheet's end, the document's end and a stall apart.
 */
#include "host/driver/driver.h"

#include "host/sinks/output_routines.h"

#include <algorithm>
#include <cstring>

namespace sdc::host {

namespace {

template <class Fn>
Fn entryOr(const FilterRoutineTable& table, int index, Fn fallback) {
    // The table's entries have no specific type, so Fn, deduced from the fallback, must be the
    // true signature of the routine at index.
    FilterEntry entry = table.entries[index];
    return entry ? reinterpret_cast<Fn>(entry) : fallback;
}

} // namespace

FilterSession::FilterSession(const FilterLibrary& filter, OutputSink& sink, const DriverOptions& options)
    : sink_(sink), options_(options), target_(sink) {
    const FilterExports& x = filter.exports();
    // table_ starts zeroed, so an entry that VwGetRtns leaves alone stays null and falls back to
    // the export.
    x.getRtns(&table_, options_.interfaceLevel);
    routines_ = FilterRoutines{
        entryOr(table_, kEntryStreamOpen, x.streamOpen),   entryOr(table_, kEntryStreamSection, x.streamSection),
        entryOr(table_, kEntryStreamRead, x.streamRead),   entryOr(table_, kEntryStreamTell, x.streamTell),
        entryOr(table_, kEntryStreamSeek, x.streamSeek),   entryOr(table_, kEntryGetInfo, x.getInfo),
        entryOr(table_, kEntryGetData, x.getData),         entryOr(table_, kEntrySetData, x.setData),
        entryOr(table_, kEntryLocalUp, x.localUp),         entryOr(table_, kEntryLocalDown, x.localDown),
        entryOr(table_, kEntryAllocProc, x.allocProc),     entryOr(table_, kEntryFreeProc, x.freeProc),
        entryOr(table_, kEntrySetUser, x.setUser),         entryOr(table_, kEntrySetSoRtn, x.setSoRtn),
        entryOr(table_, kEntryStreamClose, x.streamClose),
    };
    instance_ = routines_.allocProc();
    // Nothing needs releasing on this path: there is no instance, and the destructor does not run
    // after a throwing constructor.
    if (!instance_) throw SessionError("the filter could not create an instance (out of memory)");
    uintptr_t localValue = 0;
    routines_.localUp(0, &localValue, instance_);
    for (const HostOutputRoutine& r : sink_.outputRoutines()) {
        const auto& withheld = options_.withheldRoutines;
        if (std::find(withheld.begin(), withheld.end(), r.number) == withheld.end())
            routines_.setSoRtn(r.number, r.routine, instance_);
    }
    routines_.setUser(userWord1For(target_), userWord2For(target_), instance_);
}

FilterSession::~FilterSession() {
    if (!instance_) return;
    // file_ is still set only if close was not called. The document must be closed before its
    // instance is freed.
    if (file_) routines_.streamClose(file_, instance_);
    routines_.freeProc(instance_);
}

uint64_t FilterSession::outputCalls() const {
    return target_.calls;
}

template <class Call>
int32_t FilterSession::step(EntryPoint entry, Call&& call) {
    // The count runs over the instance's life, so a call's share is a difference: 40 before and 43
    // after gives 3. The flags are cleared first, or an earlier sheet end would count again.
    const uint64_t callsBefore = target_.calls;
    target_.documentEnd = target_.sheetEnd = target_.sectionType = false;
    const int32_t result = call();
    effects_ = CallEffects{target_.calls - callsBefore, target_.documentEnd, target_.sheetEnd, target_.sectionType};
    sink_.entryResult(entry, result);
    return result;
}

int32_t FilterSession::open(StreamHandle file) {
    std::memset(&fileInfo_, 0, sizeof fileInfo_);
    // Set before the call, so that close passes the right handle even when the open is refused.
    file_ = file;
    return step(EntryPoint::StreamOpen, [&] { return routines_.streamOpen(file, 0, 0, &fileInfo_, instance_); });
}

int32_t FilterSession::section() {
    return step(EntryPoint::StreamSection, [&] { return routines_.streamSection(file_, instance_); });
}

int32_t FilterSession::read() {
    return step(EntryPoint::StreamRead, [&] { return routines_.streamRead(file_, instance_); });
}

int32_t FilterSession::tell() {
    return step(EntryPoint::StreamTell, [&] { return routines_.streamTell(file_, instance_); });
}

int32_t FilterSession::seek() {
    return step(EntryPoint::StreamSeek, [&] { return routines_.streamSeek(file_, instance_); });
}

SaveData FilterSession::getData() {
    SaveData data{};
    routines_.getData(&data, instance_);
    return data;
}

void FilterSession::setData(const SaveData& data) {
    routines_.setData(&data, instance_);
}

void FilterSession::close() {
    routines_.streamClose(file_, instance_);
    // Keeps the destructor from closing the document a second time.
    file_ = nullptr;
}

DriveResult FilterSession::run(StreamHandle file) {
    DriveResult result;
    // A session may run several documents, so this one's calls are counted from here.
    const uint64_t outputBefore = outputCalls();
    auto finish = [&](DocumentOutcome outcome) {
        close(); // also after a refused open, where it releases nothing
        result.outcome = outcome;
        result.fileInfo = fileInfo_;
        result.outputCalls = outputCalls() - outputBefore;
        return result;
    };

    result.openCode = open(file);
    if (result.openCode != kFilterOk) return finish(DocumentOutcome::OpenRefused);
    for (;;) {
        const int32_t code = section();
        if (code != kFilterOk) {
            result.sectionCode = code;
            return finish(DocumentOutcome::SectionRefused);
        }
        // An end mark that comes with a section type does not finish the document; that section is
        // still read.
        if (effects_.documentEnd && !effects_.sectionType) return finish(DocumentOutcome::Completed);
        if (sink_.abandoned()) return finish(DocumentOutcome::Abandoned);
        ++result.sections;
        uint64_t silent = 0;
        for (;;) {
            // The result code is not looked at here; it reaches the sink through step, and the
            // effects alone steer the loop.
            read();
            ++result.readCalls;
            if (sink_.abandoned()) return finish(DocumentOutcome::Abandoned);
            if (effects_.outputCalls == 0) {
                // With a limit of 3, reads that emit 0, 0, 5, 0, 0 and 0 calls stop at the sixth:
                // the 5 resets the count. Each section starts again from zero.
                if (++silent >= options_.silentReadLimit) return finish(DocumentOutcome::Damaged);
            } else {
                silent = 0;
            }
            // Even after a document end seen here, section is asked once more; only its answer can
            // complete the run.
            if (effects_.sheetEnd || effects_.documentEnd) break;
        }
    }
}

DriveResult runDocument(const FilterLibrary& filter, StreamHandle file, OutputSink& sink,
                        const DriverOptions& options) {
    try {
        FilterSession session(filter, sink, options);
        return session.run(file);
    } catch (const SessionError&) {
        DriveResult result;
        result.outcome = DocumentOutcome::NoInstance;
        return result;
    }
}

} // namespace sdc::host
