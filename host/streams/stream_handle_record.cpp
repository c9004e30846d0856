/*
 * Checks a requested child name within its fixed field, without copying it.
 */
#include "host/streams/stream_handle_record.h"

#include <cstring>

namespace sdc::host {

bool childNameOf(const ChildStreamSpec& spec, const char*& name) {
    const void* end = std::memchr(spec.name, '\0', sizeof spec.name);
    if (!end || spec.name[0] == '\0') return false;
    if (std::memchr(spec.name, '/', static_cast<const char*>(end) - spec.name)) return false;
    // Points into spec, so it lasts no longer than spec.
    name = spec.name;
    return true;
}

} // namespace sdc::host
