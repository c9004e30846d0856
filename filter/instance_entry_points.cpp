// Creating, preparing and releasing an instance; the save data and the saved
// reading position.
#include <cstring>

#include "filter/call_guard.h"
#include "filter/entry_points.h"
#include "filter/filter_instance.h"
#include "interface/export.h"
#include "storage/buffered_reader.h"

namespace {
void FillWithDummy(sdc::OutputRoutineTable& table) {
    for (auto& entry : table.entries) entry = reinterpret_cast<OutputRoutine>(&SODummy);
}
// The extension routines a host registers none for are never called.
void Clear(sdc::ExtensionRoutineTable& table) {
    for (auto& entry : table.entries) entry = nullptr;
    table.registered = 0;
}
}  // namespace

SDC_EXPORT FilterInstance* VwAllocProc(void) {
    // The block stays locked from here until VwFreeProc, so the pointer the host holds stays good
    // between calls.
    HostBlockHandle block = SYSNativeAlloc(sizeof(FilterInstance));
    if (block == nullptr) return nullptr;
    auto* in = static_cast<FilterInstance*>(SYSNativeLock(block));
    if (in == nullptr) {
        SYSNativeFree(block);
        return nullptr;
    }
    // Has to come before the tables are filled, or it would wipe the dummies. It also leaves
    // callInProgress at 0 and the document reader null, so VwStreamTell and VwStreamSeek move
    // nothing until a document is open.
    std::memset(static_cast<void*>(in), 0, sizeof(FilterInstance));
    // A host that forgets VwLocalUp then gets no output rather than a call
    // through an empty entry.
    FillWithDummy(in->session.routines);
    Clear(in->session.extensions);
    in->selfHandle = block;
    return in;
}

SDC_EXPORT void VwFreeProc(FilterInstance* instance) {
    if (sdc::CallRefused(instance) || instance->selfHandle == nullptr) return;
    // The handle is copied out first because it lies inside the block being released; after the
    // unlock the record must not be touched.
    HostBlockHandle block = instance->selfHandle;
    SYSNativeUnlock(block);
    SYSNativeFree(block);
}

SDC_EXPORT void VwLocalUp(uintptr_t value, uintptr_t* destination, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] {
        *destination = value;
        // Whatever VwSetSoRtn registered earlier is dropped here, so a host registers its routines
        // after this call.
        FillWithDummy(instance->session.routines);
        Clear(instance->session.extensions);
    });
}

SDC_EXPORT void VwLocalDown(uintptr_t value, uintptr_t* destination) { *destination = value; }

SDC_EXPORT void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] {
        instance->session.user1 = user1;
        instance->session.user2 = user2;
    });
}

namespace {
void SetRoutine(uint16_t number, OutputRoutine routine, FilterInstance* instance) {
    const auto dummy = reinterpret_cast<OutputRoutine>(&SODummy);
    if (sdc::IsExtensionRoutine(number)) {
        sdc::ExtensionRoutineTable& t = instance->session.extensions;
        OutputRoutine& entry = t.entries[number - kExtensionRoutineFirst];
        // Registering the dummy counts as registering none, so the count below covers real
        // routines only.
        if (routine == dummy) routine = nullptr;
        // Counts by the change in the entry, so it must run before the entry is overwritten.
        // Filling an empty one adds 1 - 0, replacing a routine adds 1 - 1, and clearing one adds 0
        // - 1, which wraps to 0xFFFFFFFF and takes one off in 32-bit arithmetic.
        t.registered += uint32_t(routine != nullptr) - uint32_t(entry != nullptr);
        entry = routine;
        return;
    }
    // Other numbers are ignored without telling the host. For an accepted one, null puts the dummy
    // back, so the entry stays callable.
    if (!sdc::IsAcceptedRoutine(number)) return;
    instance->session.routines.entries[sdc::RoutineSlot(number)] = routine == nullptr ? dummy : routine;
}
}  // namespace

SDC_EXPORT void VwSetSoRtn(uint16_t number, OutputRoutine routine, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { SetRoutine(number, routine, instance); });
}

// Copies streamPos as last stored; VwStreamTell has to run first to bring it up to date.
SDC_EXPORT void VwGetData(void* area, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { std::memcpy(area, &instance->session.save, sizeof(SaveData)); });
}

// Puts back the record only; the reader moves when VwStreamSeek follows.
SDC_EXPORT void VwSetData(const void* area, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { std::memcpy(&instance->session.save, area, sizeof(SaveData)); });
}

// With no document open there is no position to take or restore: both leave
// everything as it is.
SDC_EXPORT int32_t VwStreamTell(StreamHandle, FilterInstance* instance) {
    return sdc::Exclusively(instance, int32_t(kFilterBusy), [&] {
        sdc::calc::Session& s = instance->session;
        if (s.doc.docReader != nullptr) s.save.streamPos = sdc::ReaderTell(s.doc.docReader);
        return int32_t(kFilterOk);
    });
}

SDC_EXPORT int32_t VwStreamSeek(StreamHandle, FilterInstance* instance) {
    return sdc::Exclusively(instance, int32_t(kFilterBusy), [&] {
        sdc::calc::Session& s = instance->session;
        if (s.doc.docReader != nullptr) sdc::ReaderSeekTo(s.doc.docReader, s.save.streamPos);
        return int32_t(kFilterOk);
    });
}
