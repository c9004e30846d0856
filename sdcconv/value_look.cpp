/*
 * Gives date and time looks a fallback format code, null for others; [hh] counts hours past 24.
 */
#include "value_look.h"

namespace sdc::conv {

const char* defaultCode(ValueLook look) {
    switch (look) {
    case ValueLook::Date: return "yyyy-mm-dd";
    case ValueLook::Time: return "hh:mm:ss";
    case ValueLook::DateTime: return "yyyy-mm-dd hh:mm:ss";
    case ValueLook::Duration: return "[hh]:mm:ss";
    default: return nullptr;
    }
}

} // namespace sdc::conv
