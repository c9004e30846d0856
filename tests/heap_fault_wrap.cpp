// Linked only into the test copy of the filter (sdcfilter_heapfault), whose
// objects are linked with --wrap=malloc and --wrap=free: every heap
// allocation of the filter asks this countdown whether to fail, and the
// allocations still held are counted.
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* block);

namespace {

std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_failAt{0};  // call number that fails; 0 = none
std::atomic<bool> g_failAfter{false};
std::atomic<int64_t> g_held{0};

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
    const uint64_t call = ++g_calls;
    const uint64_t failAt = g_failAt.load();
    if (failAt != 0 && (call == failAt || (g_failAfter.load() && call > failAt))) return nullptr;
    void* block = __real_malloc(size);
    if (block != nullptr) ++g_held;
    return block;
}

extern "C" void __wrap_free(void* block) {
    if (block != nullptr) --g_held;
    __real_free(block);
}

// The control functions the fault test resolves by name.
#define SDC_HEAPFAULT_EXPORT extern "C" __attribute__((visibility("default")))

// The nth heap allocation from now fails (n from 1; 0 turns failing off);
// with andAllAfter every later one as well.
SDC_HEAPFAULT_EXPORT void sdc_heapfault_fail_nth(uint64_t n, int andAllAfter) {
    g_failAfter = andAllAfter != 0;
    g_failAt = n == 0 ? 0 : g_calls.load() + n;
}

SDC_HEAPFAULT_EXPORT uint64_t sdc_heapfault_calls() { return g_calls.load(); }

// Allocations made and not yet freed.
SDC_HEAPFAULT_EXPORT int64_t sdc_heapfault_held() { return g_held.load(); }
