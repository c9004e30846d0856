// The nine-slot table of every host stream handle, made by one template: each
// slot the filter calls hands the call on to the member function of the same
// name of the object behind the handle (HostStreamRecord::owner). A slot whose
// object has no such member refuses (-1); the wide pair is then left null
// instead, as the contract allows.
#pragma once

#include "host/streams/stream_handle_record.h"

namespace sdc::host {

namespace handle_slots {

// The slot that calls Method on the handle's owner; -1 for a null handle.
template <auto Method>
struct Forward;
template <class Owner, class... Args, int32_t (Owner::*Method)(Args...)>
struct Forward<Method> {
    static int32_t call(StreamHandle handle, Args... args) {
        Owner* owner = ownerOf<Owner>(handle);
        return owner != nullptr ? (owner->*Method)(args...) : -1;
    }
};

template <class... Args>
int32_t refuse(StreamHandle, Args...) {
    return -1;
}

inline int32_t refuseChild(StreamHandle* child, int32_t, ChildStreamSpec*, int32_t) {
    if (child) *child = nullptr;
    return -1;
}

// openChild is called through the parent's slot and names the parent in the
// request: only a parent whose slot is this very one has an Owner behind it.
template <class Owner>
struct OpenChild {
    static int32_t call(StreamHandle* child, int32_t request, ChildStreamSpec* spec, int32_t flag) {
        if (child) *child = nullptr;
        if (!spec || !spec->parent || spec->parent->openChild != &call) return -1;
        return ownerOf<Owner>(spec->parent)->openChild(child, request, *spec, flag);
    }
};

} // namespace handle_slots

// The table for handles answered by Owner. Owner's members, each optional:
//   int32_t close();
//   int32_t read(void* buffer, uint32_t count, uint32_t* got);
//   int32_t write(const void* buffer, uint32_t count, uint32_t* put);
//   int32_t seek(int32_t whence, int32_t offset);
//   int32_t tell(uint32_t* position);
//   int32_t query(int32_t query, intptr_t argument);
//   int32_t openChild(StreamHandle* child, int32_t request, const ChildStreamSpec& spec, int32_t flag);
//   int32_t seekWide(int32_t whence, int64_t offset);
//   int32_t tellWide(int64_t* position);
template <class Owner>
StreamHandleRecord operationsOf() {
    using namespace handle_slots;
    StreamHandleRecord r{refuse<>,
                         refuse<void*, uint32_t, uint32_t*>,
                         refuse<const void*, uint32_t, uint32_t*>,
                         refuse<int32_t, int32_t>,
                         refuse<uint32_t*>,
                         refuse<int32_t, intptr_t>,
                         refuseChild,
                         nullptr,
                         nullptr};
    if constexpr (requires { &Owner::close; }) r.close = Forward<&Owner::close>::call;
    if constexpr (requires { &Owner::read; }) r.read = Forward<&Owner::read>::call;
    if constexpr (requires { &Owner::write; }) r.write = Forward<&Owner::write>::call;
    if constexpr (requires { &Owner::seek; }) r.seek = Forward<&Owner::seek>::call;
    if constexpr (requires { &Owner::tell; }) r.tell = Forward<&Owner::tell>::call;
    if constexpr (requires { &Owner::query; }) r.query = Forward<&Owner::query>::call;
    if constexpr (requires { &Owner::openChild; }) r.openChild = OpenChild<Owner>::call;
    if constexpr (requires { &Owner::seekWide; }) r.seekWide = Forward<&Owner::seekWide>::call;
    if constexpr (requires { &Owner::tellWide; }) r.tellWide = Forward<&Owner::tellWide>::call;
    return r;
}

} // namespace sdc::host
