// An in-memory structured storage: named byte buffers behind a document handle
// and child handles, for tests, fuzzing and the streams salvaged from a damaged file. It counts every host call made on
// its handles and can make chosen reads, seeks and tells fail.
#pragma once

#include "host/streams/stream_handle_record.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::host {

using StreamMap = std::map<std::string, std::vector<uint8_t>>;

// Host calls made on child handles.
struct ChildCallCounts {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t seeks = 0;
    uint64_t tells = 0;
    uint64_t wideSeeks = 0;
    uint64_t wideTells = 0;
    uint64_t queries = 0;
    uint64_t closes = 0;

    uint64_t total() const { return reads + writes + seeks + tells + wideSeeks + wideTells + queries + closes; }
    ChildCallCounts& operator+=(const ChildCallCounts& other);
    bool operator==(const ChildCallCounts&) const = default;
};

// Which call of a kind fails: the nth from the moment the fault is set (n from
// 1; 0 = none), and with andAllAfter every later one as well.
struct Fault {
    uint64_t nth = 0;
    bool andAllAfter = false;
};

struct MemoryStorageOptions {
    bool wideOperations = true;  // children offer slots 7 and 8
    int32_t wideQueryAnswer = 0; // what query 24 answers on a child (0 permits the wide pair)
    uint32_t readChunkLimit = 0; // a read delivers at most this many bytes; 0 = as many as asked
};

class MemoryStorage {
public:
    explicit MemoryStorage(StreamMap streams, MemoryStorageOptions options = {});
    ~MemoryStorage();
    MemoryStorage(const MemoryStorage&) = delete;
    MemoryStorage& operator=(const MemoryStorage&) = delete;

    // The document handle: query 4 answers 0, children open by name.
    StreamHandle handle();
    // The streams; changes made before a child is opened are what it reads.
    StreamMap& streams() { return streams_; }

    // Faults are counted across all children. Wide seeks and tells count as
    // seeks and tells, so a fault hits whichever pair the reader chose.
    void failRead(Fault fault);
    void failSeek(Fault fault);
    void failTell(Fault fault);

    ChildCallCounts totalCalls() const;
    ChildCallCounts callsOn(std::string_view name) const; // summed over every child of that name
    uint64_t documentCalls() const { return documentCalls_; } // queries, opens and stray calls on the document
    uint64_t hostCalls() const { return totalCalls().total() + documentCalls_; }

    uint64_t childrenOpened() const { return opened_; }
    uint64_t childrenClosed() const { return closed_; }
    uint64_t childrenOpen() const { return opened_ - closed_; }
    uint64_t failedOpens() const { return failedOpens_; }
    // Calls that break the contract: on a closed child, a second close, a wrong
    // parent, request or flag, read or seek on the document handle, a write.
    uint64_t misuses() const { return misuses_; }
    std::vector<std::string> openChildNames() const;

private:
    struct Document;
    struct Child;
    struct FaultCounter {
        Fault fault;
        uint64_t calls = 0;
        uint64_t base = 0;
        bool hit(); // counts one call
        void set(Fault f);
    };

    // The document handle's answers: it is a storage and opens children;
    // every stream operation on it is a misuse.
    struct Document {
        HostStreamRecord record;
        MemoryStorage* storage;
        int32_t misuse();
        int32_t close() { return misuse(); }
        int32_t read(void*, uint32_t, uint32_t*) { return misuse(); }
        int32_t write(const void*, uint32_t, uint32_t*) { return misuse(); }
        int32_t seek(int32_t, int32_t) { return misuse(); }
        int32_t tell(uint32_t*) { return misuse(); }
        int32_t query(int32_t query, intptr_t);
        int32_t openChild(StreamHandle* child, int32_t request, const ChildStreamSpec& spec, int32_t flag);
    };

    StreamMap streams_;
    MemoryStorageOptions options_;
    Document document_;
    // Children stay allocated until the storage goes, so calls after a close
    // are counted as misuses instead of touching freed memory.
    std::vector<std::unique_ptr<Child>> children_;
    FaultCounter readFault_, seekFault_, tellFault_;
    uint64_t documentCalls_ = 0;
    uint64_t opened_ = 0, closed_ = 0, failedOpens_ = 0, misuses_ = 0;
};

} // namespace sdc::host
