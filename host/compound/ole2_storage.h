// A real OLE2 compound file behind a document handle whose children are the
// streams directly under the root storage.
#pragma once

#include "host/compound/compound_file.h"
#include "host/streams/storage_error.h"
#include "host/streams/stream_handle_record.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sdc::host {

class Ole2Storage {
public:
    // Throws StorageError: no such file, a directory, unreadable, not OLE2;
    // MemoryLimitError when its tables pass what memory allows (null: no limit).
    explicit Ole2Storage(const std::string& path, MemoryBudget* memory = nullptr);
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
    // A child the filter asked for could not be opened within the memory
    // limit (the filter saw it missing): throws that MemoryLimitError.
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    struct Child;
    // The document handle's answers: it is a storage and opens the root's
    // streams; no stream operation works on it.
    struct Document {
        HostStreamRecord record;
        Ole2Storage* storage;
        int32_t query(int32_t query, intptr_t) { return query == kHandleQueryIsStorage ? 0 : 1; }
        int32_t openChild(StreamHandle* child, int32_t request, const ChildStreamSpec& spec, int32_t flag);
    };

    CompoundFile file_;
    Document document_;
    // Kept until the storage goes so that a call on a closed child fails cleanly.
    std::vector<std::unique_ptr<Child>> children_;
    uint64_t opened_ = 0, closed_ = 0;
    std::exception_ptr failure_;
};

} // namespace sdc::host
