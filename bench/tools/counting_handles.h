// A document handle that forwards every operation to another host's handle
// and counts the calls made on the children it opens, so that a benchmark
// can tell how often the reader went to the host.
#pragma once

#include "host/stream_handle_record.h"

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

    static int32_t docClose(StreamHandle h);
    static int32_t docRead(StreamHandle h, void* b, uint32_t n, uint32_t* got);
    static int32_t docWrite(StreamHandle h, const void* b, uint32_t n, uint32_t* put);
    static int32_t docSeek(StreamHandle h, int32_t whence, int32_t offset);
    static int32_t docTell(StreamHandle h, uint32_t* at);
    static int32_t docQuery(StreamHandle h, int32_t q, intptr_t a);
    static int32_t openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag);

    static int32_t close(StreamHandle h);
    static int32_t read(StreamHandle h, void* b, uint32_t n, uint32_t* got);
    static int32_t write(StreamHandle h, const void* b, uint32_t n, uint32_t* put);
    static int32_t seek(StreamHandle h, int32_t whence, int32_t offset);
    static int32_t tell(StreamHandle h, uint32_t* at);
    static int32_t query(StreamHandle h, int32_t q, intptr_t a);
    static int32_t seekWide(StreamHandle h, int32_t whence, int64_t offset);
    static int32_t tellWide(StreamHandle h, int64_t* at);

    StreamHandle inner_;
    HostStreamRecord document_;
    std::vector<std::unique_ptr<Child>> children_;
    HostCallCounts counts_;
};

}  // namespace sdc::bench
