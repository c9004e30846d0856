// A real OLE2 compound file behind a document handle whose children are the
// streams directly under the root storage.
#pragma once

#include "host/compound/compound_file.h"
#include "host/streams/storage_error.h"
#include "host/streams/stream_handle_record.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sdc::host {

class Ole2Storage {
public:
    // Throws StorageError: no such file, a directory, unreadable, not OLE2.
    explicit Ole2Storage(const std::string& path);
    ~Ole2Storage();
    Ole2Storage(const Ole2Storage&) = delete;
    Ole2Storage& operator=(const Ole2Storage&) = delete;

    // The document handle: query 4 answers 0; read, seek and tell fail.
    StreamHandle handle();
    // Names of the root storage's direct children, streams and storages alike.
    std::vector<std::string> rootChildNames() const;
    // Every stream directly under the root, read whole: a real document as a
    // StreamMap for MemoryStorage (tests, fuzz seeds).
    std::map<std::string, std::vector<uint8_t>> readRootStreams() const;

    // The file itself, for what lies beside the document's streams (the
    // storages of embedded objects).
    const CompoundFile& file() const { return file_; }

    uint64_t childrenOpened() const { return opened_; }
    uint64_t childrenOpen() const { return opened_ - closed_; }

private:
    struct Child;

    static int32_t documentClose(StreamHandle);
    static int32_t documentRead(StreamHandle, void*, uint32_t, uint32_t*);
    static int32_t documentWrite(StreamHandle, const void*, uint32_t, uint32_t*);
    static int32_t documentSeek(StreamHandle, int32_t, int32_t);
    static int32_t documentTell(StreamHandle, uint32_t*);
    static int32_t documentQuery(StreamHandle, int32_t, intptr_t);
    static int32_t openChild(StreamHandle*, int32_t, ChildStreamSpec*, int32_t);

    static int32_t childClose(StreamHandle);
    static int32_t childRead(StreamHandle, void*, uint32_t, uint32_t*);
    static int32_t childWrite(StreamHandle, const void*, uint32_t, uint32_t*);
    static int32_t childSeek(StreamHandle, int32_t, int32_t);
    static int32_t childTell(StreamHandle, uint32_t*);
    static int32_t childQuery(StreamHandle, int32_t, intptr_t);
    static int32_t childSeekWide(StreamHandle, int32_t, int64_t);
    static int32_t childTellWide(StreamHandle, int64_t*);

    static Child* liveChild(StreamHandle handle);
    static int32_t seekTo(Child& child, int32_t whence, int64_t offset);

    CompoundFile file_;
    HostStreamRecord document_;
    // Kept until the storage goes so that a call on a closed child fails cleanly.
    std::vector<std::unique_ptr<Child>> children_;
    uint64_t opened_ = 0, closed_ = 0;
};

} // namespace sdc::host
