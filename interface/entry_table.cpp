// The table of entry points handed to the host, by interface level, and the
// entry points that do nothing.
#include "interface/entry_points.h"
#include "interface/export.h"

namespace {
template <typename Fn>
FilterEntry AsEntry(Fn fn) {
    return reinterpret_cast<FilterEntry>(fn);
}
}  // namespace

SDC_EXPORT void VwGetRtns(FilterRoutineTable* table, uint16_t level) {
    FilterEntry* e = table->entries;
    e[34] = nullptr;
    e[35] = nullptr;
    if (level == 0) return;

    e[0] = AsEntry(&VwStreamOpen);
    e[1] = AsEntry(&VwStreamSection);
    e[2] = AsEntry(&VwStreamRead);
    e[3] = AsEntry(&VwStreamTell);
    e[4] = AsEntry(&VwStreamSeek);
    e[5] = AsEntry(&VwGetInfo);
    e[6] = AsEntry(&VwGetData);
    e[7] = AsEntry(&VwSetData);
    e[8] = AsEntry(&VwLocalUp);
    e[9] = AsEntry(&VwLocalDown);
    e[10] = AsEntry(&VwAllocProc);
    e[11] = AsEntry(&VwFreeProc);
    e[12] = AsEntry(&VwSetUser);
    e[13] = AsEntry(&VwSetSoRtn);
    e[14] = AsEntry(&VwStreamClose);
    e[15] = nullptr;
    e[16] = nullptr;
    e[17] = AsEntry(&VwStreamReadRecord);
    if (level <= 18) return;

    e[18] = AsEntry(&VwDoSpecial);
    if (level <= 22) return;

    for (int k = 19; k <= 22; ++k) e[k] = nullptr;
    if (level <= 29) return;

    for (int k = 23; k <= 33; ++k) e[k] = nullptr;
}

SDC_EXPORT void VwStreamReadRecord(void) {}
SDC_EXPORT int32_t VwDoSpecial(void) { return 0; }
SDC_EXPORT void VwGetSectionDataFunc(void) {}
SDC_EXPORT void VwSetSectionDataFunc(void) {}

// Stands in for every output routine the host has not registered, so it is
// called with whatever arguments that routine takes; it reads none of them.
#if defined(__clang__)
#define SDC_ANY_SIGNATURE __attribute__((no_sanitize("function")))
#else
#define SDC_ANY_SIGNATURE
#endif
SDC_EXPORT SDC_ANY_SIGNATURE int32_t SODummy(void) { return 0; }
