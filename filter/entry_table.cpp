// The table of entry points handed to the host, by interface level, and the
// entry points that do nothing.
#include "filter/entry_points.h"
#include "interface/export.h"

namespace {
template <typename Fn>
FilterEntry AsEntry(Fn fn) {
    return reinterpret_cast<FilterEntry>(fn);
}
}  // namespace

SDC_EXPORT void VwGetRtns(FilterRoutineTable* table, uint16_t level) {
    FilterEntry* e = table->entries;
    e[kEntryAlwaysNullFirst] = nullptr;
    e[kEntryAlwaysNullLast] = nullptr;
    if (level < kLevelEntryPoints) return;

    e[kEntryStreamOpen] = AsEntry(&VwStreamOpen);
    e[kEntryStreamSection] = AsEntry(&VwStreamSection);
    e[kEntryStreamRead] = AsEntry(&VwStreamRead);
    e[kEntryStreamTell] = AsEntry(&VwStreamTell);
    e[kEntryStreamSeek] = AsEntry(&VwStreamSeek);
    e[kEntryGetInfo] = AsEntry(&VwGetInfo);
    e[kEntryGetData] = AsEntry(&VwGetData);
    e[kEntrySetData] = AsEntry(&VwSetData);
    e[kEntryLocalUp] = AsEntry(&VwLocalUp);
    e[kEntryLocalDown] = AsEntry(&VwLocalDown);
    e[kEntryAllocProc] = AsEntry(&VwAllocProc);
    e[kEntryFreeProc] = AsEntry(&VwFreeProc);
    e[kEntrySetUser] = AsEntry(&VwSetUser);
    e[kEntrySetSoRtn] = AsEntry(&VwSetSoRtn);
    e[kEntryStreamClose] = AsEntry(&VwStreamClose);
    e[kEntryEmptyFirst] = nullptr;
    e[kEntryEmptyLast] = nullptr;
    e[kEntryStreamReadRecord] = AsEntry(&VwStreamReadRecord);
    if (level < kLevelDoSpecial) return;

    e[kEntryDoSpecial] = AsEntry(&VwDoSpecial);
    if (level < kLevel23) return;

    for (int k = kEntryLevel23First; k <= kEntryLevel23Last; ++k) e[k] = nullptr;
    if (level < kLevel30) return;

    for (int k = kEntryLevel30First; k <= kEntryLevel30Last; ++k) e[k] = nullptr;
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
