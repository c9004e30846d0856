// The per-document record. All filter state lives here: the host holds the
// pointer, the filter owns what is inside. Its first 20 bytes are the save
// data the host copies out and back to resume reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calc/document_state.h"
#include "interface/filter_abi.h"
#include "interface/host_services.h"
#include "interface/output_routine_table.h"

struct FilterInstance {
    SaveData save;                 // cleared by every open, copied out and back by the host
    sdc::calc::DocumentState doc;  // cleared by every open
    // ---- kept from one document to the next ----
    sdc::OutputRoutineTable routines;
    sdc::ExtensionRoutineTable extensions;
    uint64_t user1;
    uint64_t user2;
    HostBlockHandle selfHandle;
    uint8_t callInProgress;  // an entry point is running: any other is refused (call_guard.h)
};

static_assert(offsetof(FilterInstance, save) == 0, "the save data leads the record");
