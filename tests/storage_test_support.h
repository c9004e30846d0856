// Small helpers for tests that call stream handles the way the filter does.
#pragma once

#include "interface/filter_abi.h"

#include <cstring>
#include <string>
#include <vector>

namespace sdc::test {

inline ChildStreamSpec childSpec(StreamHandle parent, const std::string& name) {
    ChildStreamSpec spec{};
    spec.parent = parent;
    std::strncpy(spec.name, name.c_str(), sizeof spec.name - 1);
    return spec;
}

// Opens a child the way the filter does: through the parent's slot, request 11, flag 1.
inline int32_t openChild(StreamHandle parent, const std::string& name, StreamHandle& child) {
    ChildStreamSpec spec = childSpec(parent, name);
    child = reinterpret_cast<StreamHandle>(uintptr_t(0xDEAD)); // must be overwritten
    return parent->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag);
}

// Reads the rest of a stream in chunks of the given size.
inline std::vector<uint8_t> readAll(StreamHandle child, uint32_t chunk = 1000) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        uint32_t got = 12345;
        if (child->read(child, buffer.data(), chunk, &got) != 0 || got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

inline uint32_t tell(StreamHandle child) {
    uint32_t position = 0xFFFFFFFF;
    child->tell(child, &position);
    return position;
}

} // namespace sdc::test
