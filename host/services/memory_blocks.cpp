// Movable memory blocks behind SYSNativeAlloc and friends.
//
// A handle encodes a slot index and a generation, never an address, so code
// that dereferences a handle faults at once, and a handle kept after a free or
// a realloc no longer matches its slot and is reported. Slots are reused in
// FIFO order to keep stale handles detectable for as long as possible.
#include "host_control.h"
#include "interface/host_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// The top byte makes every handle a non-canonical address on x86-64.
constexpr uint64_t kHandleTag = 0xB1ull << 56;
constexpr uint64_t kGenerationMask = 0xFFFFFF;
// Fresh and grown memory gets this pattern so code relying on zeroed memory shows.
constexpr unsigned char kFreshFill = 0xCD;

struct Slot {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    uint32_t locks = 0;
    uint32_t generation = 1;
    bool live = false;
};

struct BlockTable {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
    uint64_t calls = 0;
    uint64_t failAt = 0;
    bool failAllAfter = false;
    uint64_t live = 0;
    uint64_t locked = 0;
    uint64_t misuses = 0;
};

BlockTable& table() {
    static BlockTable instance;
    return instance;
}

HostBlockHandle encode(uint32_t index, uint32_t generation) {
    return reinterpret_cast<HostBlockHandle>(kHandleTag | (uint64_t(generation) << 32) | (uint64_t(index) + 1));
}

void misuse(BlockTable& t, const char* what, HostBlockHandle handle) {
    ++t.misuses;
#ifndef NDEBUG
    std::fprintf(stderr, "sdchost: %s (handle %p)\n", what, static_cast<void*>(handle));
    std::abort();
#else
    (void)what;
    (void)handle;
#endif
}

// Returns the live slot a handle names, or null after reporting the misuse.
Slot* find(BlockTable& t, HostBlockHandle handle, const char* operation) {
    const uint64_t value = reinterpret_cast<uint64_t>(handle);
    const uint64_t index = (value & 0xFFFFFFFFull) - 1;
    const uint32_t generation = uint32_t((value >> 32) & kGenerationMask);
    if ((value & ~((kGenerationMask << 32) | 0xFFFFFFFFull)) != kHandleTag || index >= t.slots.size()) {
        misuse(t, operation, handle);
        return nullptr;
    }
    Slot& slot = t.slots[index];
    if (!slot.live || slot.generation != generation) {
        misuse(t, operation, handle);
        return nullptr;
    }
    return &slot;
}

// Counts the call and tells whether fault injection makes it fail.
bool injectedFailure(BlockTable& t) {
    ++t.calls;
    if (t.failAt == 0) return false;
    return t.calls == t.failAt || (t.failAllAfter && t.calls > t.failAt);
}

unsigned char* freshMemory(uint32_t size) {
    auto* data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (data) std::memset(data, kFreshFill, size);
    return data;
}

uint32_t nextGeneration(uint32_t generation) {
    const uint32_t next = (generation + 1) & kGenerationMask;
    return next ? next : 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) HostBlockHandle SYSNativeAlloc(uint32_t size) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    if (injectedFailure(t)) return nullptr;
    try {
        uint32_t index;
        if (!t.freeSlots.empty()) {
            index = t.freeSlots.front();
            t.freeSlots.pop_front();
        } else {
            if (t.slots.size() >= 0xFFFFFFFEull) return nullptr;
            index = uint32_t(t.slots.size());
            t.slots.emplace_back();
        }
        Slot& slot = t.slots[index];
        slot.data = freshMemory(size);
        if (!slot.data) {
            t.freeSlots.push_front(index);
            return nullptr;
        }
        slot.size = size;
        slot.locks = 0;
        slot.live = true;
        ++t.live;
        return encode(index, slot.generation);
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void* SYSNativeLock(HostBlockHandle handle) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = find(t, handle, "lock of an unknown or freed block");
    if (!slot) return nullptr;
    if (slot->locks == UINT32_MAX) {
        misuse(t, "lock count overflow", handle);
        return nullptr;
    }
    if (slot->locks++ == 0) ++t.locked;
    return slot->data;
}

__attribute__((visibility("default"))) int32_t SYSNativeUnlock(HostBlockHandle handle) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = find(t, handle, "unlock of an unknown or freed block");
    if (!slot) return -1;
    if (slot->locks == 0) {
        misuse(t, "unlock of a block that is not locked", handle);
        return -1;
    }
    if (--slot->locks == 0) --t.locked;
    return 0;
}

__attribute__((visibility("default"))) int32_t SYSNativeFree(HostBlockHandle handle) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = find(t, handle, "free of an unknown or already freed block");
    if (!slot) return -1;
    if (slot->locks != 0) {
        misuse(t, "free of a locked block", handle);
        return -1;
    }
    std::free(slot->data);
    slot->data = nullptr;
    slot->size = 0;
    slot->live = false;
    slot->generation = nextGeneration(slot->generation);
    --t.live;
    const uint32_t index = uint32_t(slot - t.slots.data());
    try {
        t.freeSlots.push_back(index);
    } catch (...) {
        // The slot is lost for reuse; nothing else depends on it.
    }
    return 0;
}

__attribute__((visibility("default"))) HostBlockHandle SYSNativeReAlloc(HostBlockHandle handle, uint32_t size) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = find(t, handle, "realloc of an unknown or freed block");
    if (!slot) return nullptr;
    if (slot->locks != 0) {
        misuse(t, "realloc of a locked block", handle);
        return nullptr;
    }
    if (injectedFailure(t)) return nullptr;
    // Always move, so an address kept from before the realloc is a use after free.
    unsigned char* moved = freshMemory(size);
    if (!moved) return nullptr;
    std::memcpy(moved, slot->data, size < slot->size ? size : slot->size);
    std::free(slot->data);
    slot->data = moved;
    slot->size = size;
    // A new generation retires the old handle: the returned one replaces it.
    slot->generation = nextGeneration(slot->generation);
    return encode(uint32_t(slot - t.slots.data()), slot->generation);
}

} // extern "C"

namespace sdc::host {

void failNthAllocation(uint64_t n, bool andAllAfter) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    t.failAt = n ? t.calls + n : 0;
    t.failAllAfter = andAllAfter;
}

namespace {
// One counter of the table, read under its lock.
uint64_t counter(uint64_t BlockTable::*field) {
    BlockTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.*field;
}
}  // namespace

uint64_t allocationCalls() { return counter(&BlockTable::calls); }
uint64_t liveBlocks() { return counter(&BlockTable::live); }
uint64_t lockedBlocks() { return counter(&BlockTable::locked); }
uint64_t misuseCount() { return counter(&BlockTable::misuses); }

bool misuseAborts() {
#ifndef NDEBUG
    return true;
#else
    return false;
#endif
}

} // namespace sdc::host
