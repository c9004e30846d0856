// A host stream handle: a C record that starts with the nine operation slots
// the filter calls, followed by a pointer back to the C++ object behind it.
#pragma once

#include "interface/filter_abi.h"

#include <type_traits>

namespace sdc::host {

struct HostStreamRecord {
    StreamHandleRecord operations; // must stay first: the filter sees only this
    void* owner;                   // the C++ object answering the operations
};
static_assert(std::is_standard_layout_v<HostStreamRecord>);
static_assert(offsetof(HostStreamRecord, operations) == 0);

inline StreamHandle asHandle(HostStreamRecord& record) {
    return &record.operations;
}

// Recovers the object behind a handle made by this host; null for a null handle.
template <class Owner>
Owner* ownerOf(StreamHandle handle) {
    if (!handle) return nullptr;
    return static_cast<Owner*>(reinterpret_cast<HostStreamRecord*>(handle)->owner);
}

// Reads a child name out of the filter's request: one non-empty name, never a
// path. Returns false for a name that is empty, unterminated or contains '/'.
bool childNameOf(const ChildStreamSpec& spec, const char*& name);

} // namespace sdc::host
