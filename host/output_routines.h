// The C output routines the host registers with VwSetSoRtn. Each has exactly
// the signature of its typedef in filter_abi.h, takes its RoutineTarget from
// user1, checks that user2 came back unchanged and calls the sink directly.
#pragma once

#include "host/output_sink.h"
#include "interface/filter_abi.h"

#include <cstdint>
#include <span>

namespace sdc::host {

struct HostOutputRoutine {
    uint16_t number;
    const char* name;
    OutputRoutine routine;
};

// Where the routines send the filter's calls. On the way they note what the
// driver's stop rules need, so that no second layer has to stand between the
// filter and the sink: a count of every call, and the few calls that end a
// sheet or the document or begin a section.
struct RoutineTarget {
    explicit RoutineTarget(OutputSink& target) : sink(&target) {}
    OutputSink* sink;
    uint64_t calls = 0;       // output calls, over the target's life
    bool documentEnd = false; // OutBreak kind 2
    bool sheetEnd = false;    // OutBreak kind 3
    bool sectionType = false; // OutSectionType
};

// Every routine this host offers, in routine number order.
std::span<const HostOutputRoutine> hostOutputRoutines();

// The user words the host hands to VwSetUser for a target.
uint64_t userWord1For(RoutineTarget& target);
uint64_t userWord2For(RoutineTarget& target);

// Output calls whose user2 did not match user1 (the call is still forwarded).
uint64_t userWordMismatches();

} // namespace sdc::host
