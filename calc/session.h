// What the reading of a document works on, from its open to its close: the
// save data the host copies, the document's state, and the host's output
// routines with the two words every call passes back. The filter's instance
// holds one; everything in calc/ takes it, so that the format's code knows
// nothing of the entry points that call it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calc/document_state.h"
#include "calc/output_routine_table.h"
#include "interface/filter_abi.h"

namespace sdc::calc {

struct Session {
    SaveData save;      // cleared by every open, copied out and back by the host
    DocumentState doc;  // cleared by every open
    // ---- kept from one document to the next ----
    OutputRoutineTable routines;
    ExtensionRoutineTable extensions;
    uint64_t user1;
    uint64_t user2;
};

static_assert(offsetof(Session, save) == 0, "the save data leads the record");

}  // namespace sdc::calc
