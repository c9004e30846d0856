// The C output routines the host registers with VwSetSoRtn. Each has exactly
// the signature of its typedef in filter_abi.h, takes the sink from user1 and
// checks that user2 came back unchanged.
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

// Every routine this host offers, in routine number order.
std::span<const HostOutputRoutine> hostOutputRoutines();

// The user words the host hands to VwSetUser for a sink.
uint64_t userWord1For(OutputSink& sink);
uint64_t userWord2For(OutputSink& sink);

// Output calls whose user2 did not match user1 (the call is still forwarded).
uint64_t userWordMismatches();

} // namespace sdc::host
