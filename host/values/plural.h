// A count with its noun, as messages and summaries say it: "1 row", "3 rows".
#pragma once

#include <cstdint>
#include <string>

namespace sdc::host {

inline std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace sdc::host
