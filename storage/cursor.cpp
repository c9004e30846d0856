#include "storage/cursor.h"

namespace sdc::cursor_detail {

uint32_t ReadSlow(Cursor& c, uint32_t n) {
    BufferedReader* r = c.r;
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

}  // namespace sdc::cursor_detail
