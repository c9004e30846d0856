/*
 * Holds the out-of-line paths of the cursor: reads that the window does not hold whole, and the
 * block read that refills a ValuesAhead.
 */
#include "storage/cursor.h"

namespace sdc::cursor_detail {

uint32_t ReadSlow(Cursor& c, uint32_t n) {
    BufferedReader* r = c.r;
    // Tested before the first byte, so a refused read leaves the position alone; a value the
    // stream cuts has already moved past its earlier bytes.
    if (CrossesLimit(r, n)) {
        SetFault(c, kFaultOutOfRange);
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t b = ReadByte(r);
        if (b < 0) {
            SetFault(c, FaultOfStop(r));
            return 0;
        }
        value |= uint32_t(b) << (8 * i);
    }
    return value;
}

bool FetchAhead(Cursor& c, uint32_t* at, uint32_t* value, ValuesAhead& ahead) {
    BufferedReader* r = c.r;
    const uint32_t back = Tell(c);
    auto* bytes = reinterpret_cast<uint8_t*>(ahead.values);
    ReaderSeek(r, int32_t(*at), kSeekFromStart);
    const uint32_t got = ReadBytes(r, bytes, sizeof ahead.values);
    ReaderSeek(r, int32_t(back), kSeekFromStart);
    ahead.start = *at;
    ahead.count = got / 4;
    // With 10 bytes left, count is 2 and cut is set, so Read32Ahead refuses the third value
    // without another fetch.
    ahead.cut = got < sizeof ahead.values;
    ahead.limit = r->limit;
    for (uint32_t k = 0; k < ahead.count; ++k) {
        const uint8_t* p = bytes + 4 * k;
        ahead.values[k] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    *at += 4;
    *value = ahead.count != 0 ? ahead.values[0] : 0;
    return ahead.count != 0;
}

}  // namespace sdc::cursor_detail
