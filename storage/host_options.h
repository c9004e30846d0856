// The host options that switch parts of the filter on.
#pragma once

#include <cstdint>

#include "interface/host_services.h"

namespace sdc {

// The option is set and its first four bytes are not all 0.
inline bool OptionOn(uint32_t option) {
    uint8_t value[16] = {};
    uint32_t size = sizeof value;
    if (UTGetGlobalOption(option, value, &size) != 0) return false;
    return (value[0] | value[1] | value[2] | value[3]) != 0;
}

}  // namespace sdc
