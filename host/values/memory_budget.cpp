/*
 * Words the error for a passed memory limit and keeps the limit's bytes.
 */
#include "host/values/memory_budget.h"

#include <string>

namespace sdc::host {

MemoryLimitError::MemoryLimitError(uint64_t bytes)
    : std::runtime_error("the document needs more memory than the limit of " + std::to_string(bytes) + " bytes"),
      limit(bytes) {}

} // namespace sdc::host
