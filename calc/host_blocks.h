// Host memory blocks that stay locked for as long as they are held: taken
// whole or not at all, and given back by one call that empties the handle.
#pragma once

#include <cstdint>

#include "interface/host_services.h"

namespace sdc::calc {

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

}  // namespace sdc::calc
