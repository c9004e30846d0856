// The per-document record. All filter state lives here: the host holds the
// pointer, the filter owns what is inside. It begins with the reading's own
// record, whose first 20 bytes are the save data the host copies out and
// back to resume reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calc/session.h"
#include "interface/host_services.h"

struct FilterInstance {
    sdc::calc::Session session;
    HostBlockHandle selfHandle;
    uint8_t callInProgress;  // an entry point is running: any other is refused (call_guard.h)
};

static_assert(offsetof(FilterInstance, session) == 0, "the save data leads the record");
