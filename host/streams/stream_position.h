// The one seek rule of every host stream: a seek lands inside the stream or
// its end, or fails and moves nothing; and the narrow slots' view of offsets
// and positions, which are 32-bit.
#pragma once

#include "interface/filter_abi.h"

#include <cstdint>
#include <optional>

namespace sdc::host {

// Where a seek from whence (a SeekOrigin) by offset lands in a stream of size
// bytes standing at position; none before the start, past the end or for
// another whence. Safe for every offset, INT64_MIN and INT64_MAX included.
std::optional<uint64_t> seekTarget(uint64_t position, uint64_t size, int32_t whence, int64_t offset);

// The narrow slot's offset: an absolute one is unsigned 32-bit, the others signed.
constexpr int64_t narrowSeekOffset(int32_t whence, int32_t offset) {
    return whence == kSeekFromStart ? int64_t(uint32_t(offset)) : int64_t(offset);
}

// The narrow tell: -1 where the position does not fit in 32 bits.
inline int32_t tellNarrow(uint64_t position, uint32_t* out) {
    if (!out || position > UINT32_MAX) return -1;
    *out = uint32_t(position);
    return 0;
}

inline int32_t tellWide(uint64_t position, int64_t* out) {
    if (!out || position > uint64_t(INT64_MAX)) return -1;
    *out = int64_t(position);
    return 0;
}

} // namespace sdc::host
