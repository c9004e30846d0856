// A handle for a file that is not a structured storage: query 4 answers
// non-zero, so the filter refuses the document itself. Reads, seeks and tells
// work on the file's bytes; it has no children.
#pragma once

#include "host/streams/storage_error.h"
#include "host/streams/stream_handle_record.h"

#include <cstdio>
#include <string>

namespace sdc::host {

class PlainFileHandle {
public:
    // Throws StorageError when the file cannot be opened for reading.
    explicit PlainFileHandle(const std::string& path);
    ~PlainFileHandle();
    PlainFileHandle(const PlainFileHandle&) = delete;
    PlainFileHandle& operator=(const PlainFileHandle&) = delete;

    StreamHandle handle();
    uint64_t queries() const { return queries_; }

private:
    static int32_t close(StreamHandle);
    static int32_t read(StreamHandle, void*, uint32_t, uint32_t*);
    static int32_t write(StreamHandle, const void*, uint32_t, uint32_t*);
    static int32_t seek(StreamHandle, int32_t, int32_t);
    static int32_t tell(StreamHandle, uint32_t*);
    static int32_t query(StreamHandle, int32_t, intptr_t);
    static int32_t openChild(StreamHandle*, int32_t, ChildStreamSpec*, int32_t);

    std::FILE* file_ = nullptr;
    HostStreamRecord record_;
    uint64_t queries_ = 0;
};

} // namespace sdc::host
