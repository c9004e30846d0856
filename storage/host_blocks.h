// Host memory blocks that stay locked for as long as they are held: taken
// whole or not at all, and given back by one call that empties the handle;
// arrays in such blocks, grown by one rule.
#pragma once

#include <cstdint>

#include "interface/host_services.h"

namespace sdc {

// The locked address of a new block of bytes bytes, or null (nothing held).
inline void* TakeBlock(uint32_t bytes, HostBlockHandle* handle) {
    *handle = SYSNativeAlloc(bytes == 0 ? 1 : bytes);
    if (*handle == nullptr) return nullptr;
    void* address = SYSNativeLock(*handle);
    if (address == nullptr) {
        SYSNativeFree(*handle);
        *handle = nullptr;
    }
    return address;
}

// Safe on an empty handle.
inline void GiveBackBlock(HostBlockHandle* handle) {
    if (*handle == nullptr) return;
    SYSNativeUnlock(*handle);
    SYSNativeFree(*handle);
    *handle = nullptr;
}

// An array of T in one host block, locked while it is held.
template <class T>
struct HostArray {
    HostBlockHandle handle;
    T* items;
    uint32_t capacity;  // items the block has room for
};

// How an array grows: its first block has room for `first` items; each
// growth multiplies the room by `factor` and adds `step`.
struct Growth {
    uint32_t first;
    uint32_t factor;
    uint32_t step;
};

// Safe on an empty array.
template <class T>
void GiveBackArray(HostArray<T>& a) {
    GiveBackBlock(&a.handle);
    a.items = nullptr;
    a.capacity = 0;
}

// A fresh block with room for count items, what the array held given back
// first; its contents are undefined. False (nothing held) without memory.
template <class T>
bool TakeArray(HostArray<T>& a, uint32_t count) {
    GiveBackArray(a);
    a.items = static_cast<T*>(TakeBlock(count * uint32_t(sizeof(T)), &a.handle));
    a.capacity = a.items != nullptr ? count : 0;
    return a.items != nullptr;
}

// Grows the array by one step of its growth, keeping its items. Without a
// larger block the old one stays, with its items; false then, and also when
// the block cannot be locked again (nothing is held then).
template <class T>
bool GrowArray(HostArray<T>& a, const Growth& growth) {
    if (a.handle == nullptr) return TakeArray(a, growth.first);
    const uint64_t wanted = uint64_t(a.capacity) * growth.factor + growth.step;
    if (wanted > 0xFFFFFFFFu / sizeof(T)) return false;
    SYSNativeUnlock(a.handle);
    HostBlockHandle grown = SYSNativeReAlloc(a.handle, uint32_t(wanted * sizeof(T)));
    if (grown != nullptr) {
        a.handle = grown;
        a.capacity = uint32_t(wanted);
    }
    a.items = static_cast<T*>(SYSNativeLock(a.handle));
    if (a.items == nullptr) {
        SYSNativeFree(a.handle);
        a.handle = nullptr;
        a.capacity = 0;
    }
    return a.items != nullptr && grown != nullptr;
}

}  // namespace sdc
