#include "host/values/pod_array.h"

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace sdc::host {

void prefaultPages(void* begin, void* end) {
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    // Pages already present are left as they are; a refusal (an older
    // system) leaves the pages to be faulted in one by one.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace sdc::host
