#include "host/streams/stream_position.h"

namespace sdc::host {

std::optional<uint64_t> seekTarget(uint64_t position, uint64_t size, int32_t whence, int64_t offset) {
    uint64_t base;
    switch (whence) {
    case kSeekFromStart: base = 0; break;
    case kSeekFromHere: base = position; break;
    case kSeekFromEnd: base = size; break;
    default: return std::nullopt;
    }
    if (base > size) return std::nullopt;
    // Compared without a sum that could overflow: back at most to the start,
    // on at most to the end.
    if (offset < 0) {
        const uint64_t back = uint64_t(-(offset + 1)) + 1;
        if (back > base) return std::nullopt;
        return base - back;
    }
    if (uint64_t(offset) > size - base) return std::nullopt;
    return base + uint64_t(offset);
}

} // namespace sdc::host
