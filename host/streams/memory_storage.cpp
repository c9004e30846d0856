/*
 * Serves named byte buffers through stream handles and keeps count of how they are used. The
 * document handle looks a name up in the stream map and makes a Child, which reads straight from
 * the map's bytes at a position of its own. Calls that reach a handle's object are counted before
 * they are judged, so refused ones show in the totals too. Read, seek and tell faults are shared
 * by all children, while call counts are kept per child and summed on request.
 */
#include "host/streams/memory_storage.h"

#include "host/streams/handle_operations.h"
#include "host/streams/stream_position.h"

#include <algorithm>
#include <cstring>

namespace sdc::host {

// A counter added to the struct must be added here and in total() as well, or the sums leave it
// out.
ChildCallCounts& ChildCallCounts::operator+=(const ChildCallCounts& o) {
    reads += o.reads;
    writes += o.writes;
    seeks += o.seeks;
    tells += o.tells;
    wideSeeks += o.wideSeeks;
    wideTells += o.wideTells;
    queries += o.queries;
    closes += o.closes;
    return *this;
}

// A child's answers. Calls on a closed child are counted as misuses and
// fail; calls are counted per kind, and the storage's faults apply.
struct MemoryStorage::Child {
    // The handle is made from this record, and the record's owner points back at the Child, so a
    // Child must not move. Each is allocated on its own, which lets the list of children grow
    // without moving them.
    HostStreamRecord record;
    MemoryStorage* storage;
    std::string name;
    // Points into the storage's map. Adding other streams leaves it valid, but removing this
    // stream while the child is in use would not.
    const std::vector<uint8_t>* bytes;
    uint64_t position = 0;
    bool closed = false;
    ChildCallCounts calls;

    // Counts the call in counter; false (and a misuse) on a closed child. The
    // storage's faults count every call, on closed children too.
    bool live(uint64_t ChildCallCounts::*counter) {
        ++(calls.*counter);
        if (closed) ++storage->misuses_;
        return !closed;
    }
    // A refused target leaves the position as it was.
    int32_t seekTo(int32_t whence, int64_t offset) {
        const std::optional<uint64_t> target = seekTarget(position, bytes->size(), whence, offset);
        if (!target) return -1;
        position = *target;
        return 0;
    }

    int32_t close();
    int32_t read(void* buffer, uint32_t count, uint32_t* got);
    int32_t write(const void*, uint32_t, uint32_t*);
    int32_t seek(int32_t whence, int32_t offset);
    int32_t tell(uint32_t* position);
    int32_t query(int32_t query, intptr_t);
    int32_t seekWide(int32_t whence, int64_t offset);
    int32_t tellWide(int64_t* position);
};

// Calls are counted even while no fault is set. If five calls were made before a fault with nth 2,
// base is 5: the sixth call gives n = 1 and passes, the seventh gives 2 and fails, and the eighth
// fails only with andAllAfter.
bool MemoryStorage::FaultCounter::hit() {
    ++calls;
    if (fault.nth == 0) return false;
    const uint64_t n = calls - base;
    return n == fault.nth || (fault.andAllAfter && n > fault.nth);
}

// Counting starts afresh from here, and a default Fault switches failing off.
void MemoryStorage::FaultCounter::set(Fault f) {
    fault = f;
    base = calls;
}

MemoryStorage::MemoryStorage(StreamMap streams, MemoryStorageOptions options)
    : streams_(std::move(streams)), options_(options) {
    document_.record.operations = operationsOf<Document>();
    // Points into this very object, which stays valid because the storage cannot be copied.
    document_.record.owner = &document_;
    document_.storage = this;
}

// Defined here because destroying the list of children needs the complete Child type, which the
// header only declares.
MemoryStorage::~MemoryStorage() = default;

StreamHandle MemoryStorage::handle() {
    return asHandle(document_.record);
}

void MemoryStorage::failRead(Fault fault) {
    readFault_.set(fault);
}
void MemoryStorage::failSeek(Fault fault) {
    seekFault_.set(fault);
}
void MemoryStorage::failTell(Fault fault) {
    tellFault_.set(fault);
}

// Closed children are included, since they stay in the list.
ChildCallCounts MemoryStorage::totalCalls() const {
    ChildCallCounts sum;
    for (const auto& child : children_) sum += child->calls;
    return sum;
}

ChildCallCounts MemoryStorage::callsOn(std::string_view name) const {
    ChildCallCounts sum;
    for (const auto& child : children_)
        if (child->name == name) sum += child->calls;
    return sum;
}

// In the order of opening. A stream opened twice and not closed is listed twice.
std::vector<std::string> MemoryStorage::openChildNames() const {
    std::vector<std::string> names;
    for (const auto& child : children_)
        if (!child->closed) names.push_back(child->name);
    return names;
}

// ---- document handle ---------------------------------------------------------

int32_t MemoryStorage::Document::misuse() {
    ++storage->documentCalls_;
    ++storage->misuses_; // the document belongs to the host, and has no bytes of its own
    return -1;
}

int32_t MemoryStorage::Document::query(int32_t query, intptr_t) {
    ++storage->documentCalls_;
    return query == kHandleQueryIsStorage ? 0 : 1;
}

// The slot that leads here has already set the caller's child handle to null, so a failed open
// leaves it null.
int32_t MemoryStorage::Document::openChild(StreamHandle* out, int32_t request, const ChildStreamSpec& spec,
                                           int32_t flag) {
    MemoryStorage* self = storage;
    ++self->documentCalls_;
    // A malformed request counts as a misuse and a failed open; a name that is not found counts
    // only as a failed open.
    if (!out || request != kOpenChildRequest || flag != kOpenChildFlag) {
        ++self->misuses_;
        ++self->failedOpens_;
        return -1;
    }
    const char* name = nullptr;
    // The lookup runs only if the spec yields a name. Otherwise it ends up on the same path as an
    // unknown stream.
    auto found = childNameOf(spec, name) ? self->streams_.find(name) : self->streams_.end();
    if (found == self->streams_.end()) {
        ++self->failedOpens_;
        return -1;
    }
    // A failed allocation becomes -1 here, so it does not travel as an exception through the
    // caller's slot. The child counts as opened only once it is in the list.
    try {
        auto child = std::make_unique<Child>();
        child->storage = self;
        child->name = found->first;
        child->bytes = &found->second;
        child->record.operations = operationsOf<Child>();
        // The table was filled with the wide pair because Child has both members, so it has to be
        // taken out again.
        if (!self->options_.wideOperations) {
            child->record.operations.seekWide = nullptr;
            child->record.operations.tellWide = nullptr;
        }
        child->record.owner = child.get();
        self->children_.push_back(std::move(child));
    } catch (...) {
        ++self->failedOpens_;
        return -1;
    }
    ++self->opened_;
    *out = asHandle(self->children_.back()->record);
    return 0;
}

// ---- child handles -------------------------------------------------------------

int32_t MemoryStorage::Child::close() {
    // A second close stops here: it counts as a call and a misuse, but closed_ stays put, so
    // childrenOpen() remains right.
    if (!live(&ChildCallCounts::closes)) return -1;
    closed = true;
    ++storage->closed_;
    return 0;
}

int32_t MemoryStorage::Child::read(void* buffer, uint32_t count, uint32_t* got) {
    const bool open = live(&ChildCallCounts::reads);
    // The fault is asked first so that its counter moves on even for a closed child or bad
    // arguments. On failure neither the position nor *got changes.
    if (storage->readFault_.hit() || !open || !got || (!buffer && count)) return -1;
    const uint64_t size = bytes->size();
    // At or past the end this gives 0 bytes and success, which is how the end shows. With size 10,
    // position 7, count 8 and a chunk limit of 2, n goes from 3 to 3 to 2, and the position
    // becomes 9.
    uint64_t n = position < size ? size - position : 0;
    n = std::min<uint64_t>(n, count);
    if (storage->options_.readChunkLimit) n = std::min<uint64_t>(n, storage->options_.readChunkLimit);
    // A null buffer is accepted when count is 0, so the copy must be skipped then.
    if (n) std::memcpy(buffer, bytes->data() + position, n);
    position += n;
    *got = uint32_t(n);
    return 0;
}

int32_t MemoryStorage::Child::write(const void*, uint32_t, uint32_t*) {
    live(&ChildCallCounts::writes);
    ++storage->misuses_; // read-only storage, and the filter never writes
    return -1;
}

int32_t MemoryStorage::Child::seek(int32_t whence, int32_t offset) {
    const bool open = live(&ChildCallCounts::seeks);
    if (storage->seekFault_.hit() || !open) return -1;
    return seekTo(whence, narrowSeekOffset(whence, offset));
}

int32_t MemoryStorage::Child::tell(uint32_t* at) {
    const bool open = live(&ChildCallCounts::tells);
    if (storage->tellFault_.hit() || !open) return -1;
    return tellNarrow(position, at);
}

int32_t MemoryStorage::Child::query(int32_t query, intptr_t) {
    if (!live(&ChildCallCounts::queries)) return -1;
    // The answer is set apart from the slots themselves, so a child can offer the wide pair and
    // deny it here, or the reverse.
    return query == kHandleQueryWideOk ? storage->options_.wideQueryAnswer : 1;
}

int32_t MemoryStorage::Child::seekWide(int32_t whence, int64_t offset) {
    const bool open = live(&ChildCallCounts::wideSeeks);
    if (storage->seekFault_.hit() || !open) return -1;
    return seekTo(whence, offset);
}

int32_t MemoryStorage::Child::tellWide(int64_t* at) {
    const bool open = live(&ChildCallCounts::wideTells);
    if (storage->tellFault_.hit() || !open) return -1;
    // Needs the namespace, since the member of the same name hides the free function.
    return host::tellWide(position, at);
}

} // namespace sdc::host
