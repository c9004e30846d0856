// A document handle that forwards every operation to another host's handle
// and counts the calls made on the children it opens, so that a benchmark
// can tell how often the reader went to the host.
#pragma once

#include "host/streams/stream_handle_record.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sdc::bench {

using host::asHandle;
using host::HostStreamRecord;
using host::ownerOf;

struct HostCallCounts {
    uint64_t reads = 0, seeks = 0, tells = 0, queries = 0, other = 0;
    uint64_t bytesRead = 0;
    uint64_t total() const { return reads + seeks + tells + queries + other; }
};

class CountingDocument {
public:
    explicit CountingDocument(StreamHandle inner);
    StreamHandle handle() { return asHandle(document_); }
    const HostCallCounts& counts() const { return counts_; }

private:
    struct Child {
        HostStreamRecord record;
        CountingDocument* owner;
        StreamHandle inner;
    };
    static Child& childOf(StreamHandle h) { return *ownerOf<Child>(h); }
    static CountingDocument& documentOf(StreamHandle h) { return *ownerOf<CountingDocument>(h); }

    // A document operation passed on to the inner document.
    template <auto Operation>
    struct ToDocument;
    template <class... Args, int32_t (*StreamHandleRecord::*Operation)(StreamHandle, Args...)>
    struct ToDocument<Operation> {
        static int32_t call(StreamHandle h, Args... args) {
            StreamHandle in = documentOf(h).inner_;
            return (in->*Operation)(in, args...);
        }
    };
    // A child operation passed on to the inner child, counted in Counter.
    template <auto Operation, uint64_t HostCallCounts::*Counter>
    struct ToChild;
    template <class... Args, int32_t (*StreamHandleRecord::*Operation)(StreamHandle, Args...),
              uint64_t HostCallCounts::*Counter>
    struct ToChild<Operation, Counter> {
        static int32_t call(StreamHandle h, Args... args) {
            Child& c = childOf(h);
            ++(c.owner->counts_.*Counter);
            return (c.inner->*Operation)(c.inner, args...);
        }
    };

    static int32_t openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag);
    static int32_t read(StreamHandle h, void* b, uint32_t n, uint32_t* got);  // also counts the bytes

    StreamHandle inner_;
    HostStreamRecord document_;
    std::vector<std::unique_ptr<Child>> children_;
    HostCallCounts counts_;
};

}  // namespace sdc::bench
