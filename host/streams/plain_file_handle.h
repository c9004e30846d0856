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
    // The handle's answers: reads, seeks and tells on the file's bytes; the
    // file is the host's, so close fails, and there are no children.
    struct Answers {
        HostStreamRecord record;
        PlainFileHandle* file;
        int32_t read(void* buffer, uint32_t count, uint32_t* got);
        int32_t seek(int32_t whence, int32_t offset);
        int32_t tell(uint32_t* position);
        int32_t query(int32_t, intptr_t);
    };

    std::FILE* file_ = nullptr;
    Answers answers_;
    uint64_t queries_ = 0;
};

} // namespace sdc::host
