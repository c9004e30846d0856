// Drives one filter instance: set-up, then either the whole document loop
// (run) or single entry points for tests (open, section, read, tell, ...).
#pragma once

#include "host/driver/filter_library.h"
#include "host/sinks/output_routines.h"
#include "host/sinks/output_sink.h"
#include "interface/filter_abi.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sdc::host {

struct DriverOptions {
    uint16_t interfaceLevel = 65535;        // handed to VwGetRtns
    std::vector<uint16_t> withheldRoutines; // routine numbers not registered: SODummy answers them
    uint64_t silentReadLimit = 1'000'000;   // reads in a row without output before the document counts as damaged
};

enum class DocumentOutcome {
    Completed,      // every sheet read, the document's end reported
    OpenRefused,    // VwStreamOpen answered non-zero (openCode)
    SectionRefused, // VwStreamSection answered non-zero (sectionCode)
    Damaged,        // the silent read bound was reached
    NoInstance,     // VwAllocProc gave no instance
    Abandoned,      // the sink gave up on the document (OutputSink::abandoned)
};

struct DriveResult {
    DocumentOutcome outcome = DocumentOutcome::Completed;
    int32_t openCode = 0;
    int32_t sectionCode = 0;  // the failing VwStreamSection's result, else 0
    uint32_t sections = 0;    // sections (sheets) started
    uint64_t readCalls = 0;   // VwStreamRead calls
    uint64_t outputCalls = 0; // output routine calls, all entry points together
    FileInfo fileInfo{};      // as VwStreamOpen left it (zeroed beforehand)

    bool endedNormally() const { return outcome == DocumentOutcome::Completed; }
    bool damaged() const { return outcome == DocumentOutcome::Damaged; }
};

// What the most recent entry point emitted, as far as the driver's stop rules care.
struct CallEffects {
    uint64_t outputCalls = 0;
    bool documentEnd = false; // OutBreak kind 2
    bool sheetEnd = false;    // OutBreak kind 3
    bool sectionType = false; // OutSectionType
};

class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry points the host calls, taken from the table VwGetRtns filled
// (falling back to the exported symbol where the level left an entry empty).
struct FilterRoutines {
    VwStreamOpenFn streamOpen;
    VwStreamSectionFn streamSection;
    VwStreamReadFn streamRead;
    VwStreamTellFn streamTell;
    VwStreamSeekFn streamSeek;
    VwGetInfoFn getInfo;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwSetUserFn setUser;
    VwSetSoRtnFn setSoRtn;
    VwStreamCloseFn streamClose;
};

class FilterSession {
public:
    // Sets up an instance whose output goes to sink. Throws SessionError when
    // VwAllocProc gives no instance. The filter and sink must outlive it.
    FilterSession(const FilterLibrary& filter, OutputSink& sink, const DriverOptions& options = {});
    ~FilterSession(); // closes an open document, then VwFreeProc
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    // The whole loop over one document, VwStreamClose included. The instance
    // may then run another document.
    DriveResult run(StreamHandle file);

    // Single steps; each reports its result to the sink and records its effects.
    int32_t open(StreamHandle file); // zeroes fileInfo() first
    int32_t section();
    int32_t read();
    int32_t tell();
    int32_t seek();
    SaveData getData();
    void setData(const SaveData& data);
    void close(); // VwStreamClose; harmless when nothing is open

    const CallEffects& lastCall() const { return effects_; }
    const FileInfo& fileInfo() const { return fileInfo_; }
    FilterInstance* instance() const { return instance_; }
    const FilterRoutineTable& routineTable() const { return table_; }
    const FilterRoutines& routines() const { return routines_; }
    uint64_t outputCalls() const; // over the instance's life

private:
    template <class Call>
    int32_t step(EntryPoint entry, Call&& call);

    OutputSink& sink_;
    DriverOptions options_;
    RoutineTarget target_; // the user words point here: the session never moves
    FilterRoutineTable table_{};
    FilterRoutines routines_{};
    FilterInstance* instance_ = nullptr;
    StreamHandle file_ = nullptr;
    FileInfo fileInfo_{};
    CallEffects effects_;
};

// One document start to end on a fresh instance. A missing instance is
// reported as DocumentOutcome::NoInstance, not thrown.
DriveResult runDocument(const FilterLibrary& filter, StreamHandle file, OutputSink& sink,
                        const DriverOptions& options = {});

} // namespace sdc::host
