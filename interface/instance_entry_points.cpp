// Creating, preparing and releasing an instance; the save data and the saved
// reading position.
#include <cstring>

#include "interface/call_guard.h"
#include "interface/entry_points.h"
#include "interface/export.h"
#include "interface/filter_instance.h"
#include "storage/buffered_reader.h"

namespace {
// Every slot gets the address of SODummy, cast to the table's generic routine type, so the
// wrappers in sdc::out can call through any entry without testing it for null.
void FillWithDummy(sdc::OutputRoutineTable& table) {
    for (auto& entry : table.entries) entry = reinterpret_cast<OutputRoutine>(&SODummy);
}
void FillWithDummy(sdc::ExtensionRoutineTable& table) {
    for (auto& entry : table.entries) entry = reinterpret_cast<OutputRoutine>(&SODummy);
    // The count has to go back to zero together with the entries: SetRoutine only adjusts it by
    // the difference between the old and the new entry, so a stale count would never correct
    // itself.
    table.registered = 0;
}
}  // namespace

// The block stays locked for the whole life of the instance, which keeps the returned pointer
// valid; VwFreeProc undoes both the lock and the allocation. Null means that one of the two
// failed, and nothing is left allocated then.
SDC_EXPORT FilterInstance* VwAllocProc(void) {
    HostBlockHandle block = SYSNativeAlloc(sizeof(FilterInstance));
    if (block == nullptr) return nullptr;
    auto* in = static_cast<FilterInstance*>(SYSNativeLock(block));
    if (in == nullptr) {
        SYSNativeFree(block);
        return nullptr;
    }
    // A new block has undefined contents. Zeroing must come before the fills and the handle below,
    // which it would otherwise wipe out.
    std::memset(static_cast<void*>(in), 0, sizeof(FilterInstance));
    // A host that forgets VwLocalUp then gets no output rather than a call
    // through an empty entry.
    FillWithDummy(in->routines);
    FillWithDummy(in->extensions);
    in->selfHandle = block;
    return in;
}

SDC_EXPORT void VwFreeProc(FilterInstance* instance) {
    if (sdc::CallRefused(instance) || instance->selfHandle == nullptr) return;
    // The handle is copied out first because it is stored inside the very block that is about to
    // be unlocked and freed.
    HostBlockHandle block = instance->selfHandle;
    SYSNativeUnlock(block);
    SYSNativeFree(block);
}

// Besides storing the value, this puts both tables back to the dummy, so routines set earlier with
// VwSetSoRtn are lost and the host has to set its own afterwards.
SDC_EXPORT void VwLocalUp(uintptr_t value, uintptr_t* destination, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] {
        *destination = value;
        FillWithDummy(instance->routines);
        FillWithDummy(instance->extensions);
    });
}

SDC_EXPORT void VwLocalDown(uintptr_t value, uintptr_t* destination) { *destination = value; }

SDC_EXPORT void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] {
        instance->user1 = user1;
        instance->user2 = user2;
    });
}

namespace {
void SetRoutine(uint16_t number, OutputRoutine routine, FilterInstance* instance) {
    const auto dummy = reinterpret_cast<OutputRoutine>(&SODummy);
    if (routine == nullptr) routine = dummy;
    if (sdc::IsExtensionRoutine(number)) {
        sdc::ExtensionRoutineTable& t = instance->extensions;
        OutputRoutine& entry = t.entries[number - kExtensionRoutineFirst];
        // Unsigned arithmetic that may wrap on purpose: replacing a host routine by the dummy adds
        // 0 - 1 = 0xFFFFFFFF, which lowers the count by one. Replacing one host routine by another
        // adds 0. The old entry is read here, so the assignment must follow.
        t.registered += uint32_t(routine != dummy) - uint32_t(entry != dummy);
        entry = routine;
        return;
    }
    // Other numbers are dropped without a report to the host. 119 ends here, while 121 goes to
    // slot 118.
    if (!sdc::IsAcceptedRoutine(number)) return;
    instance->routines.entries[sdc::RoutineSlot(number)] = routine;
}
}  // namespace

SDC_EXPORT void VwSetSoRtn(uint16_t number, OutputRoutine routine, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { SetRoutine(number, routine, instance); });
}

SDC_EXPORT void VwGetData(void* area, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { std::memcpy(area, &instance->save, sizeof(SaveData)); });
}

// Only the record changes here; the reader does not move until VwStreamSeek applies
// save.streamPos. In the same way VwStreamTell has to run before VwGetData for the copy to hold
// the current position.
SDC_EXPORT void VwSetData(const void* area, FilterInstance* instance) {
    sdc::Exclusively(instance, [&] { std::memcpy(&instance->save, area, sizeof(SaveData)); });
}

// With no document open there is no position to take or restore: both leave
// everything as it is.
SDC_EXPORT int32_t VwStreamTell(StreamHandle, FilterInstance* instance) {
    return sdc::Exclusively(instance, int32_t(kFilterBusy), [&] {
        if (instance->doc.docReader != nullptr) instance->save.streamPos = sdc::ReaderTell(instance->doc.docReader);
        return int32_t(kFilterOk);
    });
}

SDC_EXPORT int32_t VwStreamSeek(StreamHandle, FilterInstance* instance) {
    return sdc::Exclusively(instance, int32_t(kFilterBusy), [&] {
        if (instance->doc.docReader != nullptr) sdc::ReaderSeekTo(instance->doc.docReader, instance->save.streamPos);
        return int32_t(kFilterOk);
    });
}
