#include "host/streams/memory_storage.h"

#include <algorithm>
#include <cstring>

namespace sdc::host {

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

struct MemoryStorage::Child {
    HostStreamRecord record;
    MemoryStorage* storage;
    std::string name;
    const std::vector<uint8_t>* bytes;
    uint64_t position = 0;
    bool closed = false;
    ChildCallCounts calls;
};

bool MemoryStorage::FaultCounter::hit() {
    ++calls;
    if (fault.nth == 0) return false;
    const uint64_t n = calls - base;
    return n == fault.nth || (fault.andAllAfter && n > fault.nth);
}

void MemoryStorage::FaultCounter::set(Fault f) {
    fault = f;
    base = calls;
}

MemoryStorage::MemoryStorage(StreamMap streams, MemoryStorageOptions options)
    : streams_(std::move(streams)), options_(options) {
    document_.operations = StreamHandleRecord{documentClose, documentRead, documentWrite, documentSeek,
                                              documentTell,  documentQuery, openChild, nullptr, nullptr};
    document_.owner = this;
}

MemoryStorage::~MemoryStorage() = default;

StreamHandle MemoryStorage::handle() {
    return asHandle(document_);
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

std::vector<std::string> MemoryStorage::openChildNames() const {
    std::vector<std::string> names;
    for (const auto& child : children_)
        if (!child->closed) names.push_back(child->name);
    return names;
}

// ---- document handle ---------------------------------------------------------

int32_t MemoryStorage::documentClose(StreamHandle h) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    ++self->misuses_; // the document belongs to the host
    return -1;
}

int32_t MemoryStorage::documentRead(StreamHandle h, void*, uint32_t, uint32_t*) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    ++self->misuses_;
    return -1;
}

int32_t MemoryStorage::documentWrite(StreamHandle h, const void*, uint32_t, uint32_t*) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    ++self->misuses_;
    return -1;
}

int32_t MemoryStorage::documentSeek(StreamHandle h, int32_t, int32_t) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    ++self->misuses_;
    return -1;
}

int32_t MemoryStorage::documentTell(StreamHandle h, uint32_t*) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    ++self->misuses_;
    return -1;
}

int32_t MemoryStorage::documentQuery(StreamHandle h, int32_t query, intptr_t) {
    MemoryStorage* self = ownerOf<MemoryStorage>(h);
    ++self->documentCalls_;
    return query == kHandleQueryIsStorage ? 0 : 1;
}

int32_t MemoryStorage::openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag) {
    if (out) *out = nullptr;
    if (!spec || !spec->parent) return -1;
    if (spec->parent->openChild != &MemoryStorage::openChild) return -1; // not one of ours
    MemoryStorage* self = ownerOf<MemoryStorage>(spec->parent);
    ++self->documentCalls_;
    if (spec->parent != self->handle() || !out || request != kOpenChildRequest || flag != kOpenChildFlag) {
        ++self->misuses_;
        ++self->failedOpens_;
        return -1;
    }
    const char* name = nullptr;
    auto found = childNameOf(*spec, name) ? self->streams_.find(name) : self->streams_.end();
    if (found == self->streams_.end()) {
        ++self->failedOpens_;
        return -1;
    }
    try {
        auto child = std::make_unique<Child>();
        child->storage = self;
        child->name = found->first;
        child->bytes = &found->second;
        const bool wide = self->options_.wideOperations;
        child->record.operations =
            StreamHandleRecord{childClose, childRead, childWrite, childSeek, childTell, childQuery, nullptr,
                               wide ? childSeekWide : nullptr, wide ? childTellWide : nullptr};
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

MemoryStorage::Child* MemoryStorage::liveChild(StreamHandle h) {
    Child* child = ownerOf<Child>(h);
    if (child && child->closed) ++child->storage->misuses_;
    return child;
}

int32_t MemoryStorage::childClose(StreamHandle h) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.closes;
    if (child->closed) return -1;
    child->closed = true;
    ++child->storage->closed_;
    return 0;
}

int32_t MemoryStorage::childRead(StreamHandle h, void* buffer, uint32_t count, uint32_t* got) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.reads;
    if (child->storage->readFault_.hit() || child->closed || !got || (!buffer && count)) return -1;
    const uint64_t size = child->bytes->size();
    uint64_t n = child->position < size ? size - child->position : 0;
    n = std::min<uint64_t>(n, count);
    if (child->storage->options_.readChunkLimit) n = std::min<uint64_t>(n, child->storage->options_.readChunkLimit);
    if (n) std::memcpy(buffer, child->bytes->data() + child->position, n);
    child->position += n;
    *got = uint32_t(n);
    return 0;
}

int32_t MemoryStorage::childWrite(StreamHandle h, const void*, uint32_t, uint32_t*) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.writes;
    ++child->storage->misuses_; // read-only storage, and the filter never writes
    return -1;
}

int32_t MemoryStorage::seekTo(Child& child, int32_t whence, int64_t offset) {
    const int64_t size = int64_t(child.bytes->size());
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(child.position) + offset; break;
    case 2: target = size + offset; break;
    default: return -1;
    }
    // Like a compound file stream: no position before the start or past the end.
    if (target < 0 || target > size) return -1;
    child.position = uint64_t(target);
    return 0;
}

int32_t MemoryStorage::childSeek(StreamHandle h, int32_t whence, int32_t offset) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.seeks;
    if (child->storage->seekFault_.hit() || child->closed) return -1;
    // An absolute offset is unsigned 32-bit; the others are signed.
    const int64_t wideOffset = whence == 0 ? int64_t(uint32_t(offset)) : int64_t(offset);
    return child->storage->seekTo(*child, whence, wideOffset);
}

int32_t MemoryStorage::childTell(StreamHandle h, uint32_t* position) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.tells;
    if (child->storage->tellFault_.hit() || child->closed || !position) return -1;
    if (child->position > UINT32_MAX) return -1;
    *position = uint32_t(child->position);
    return 0;
}

int32_t MemoryStorage::childQuery(StreamHandle h, int32_t query, intptr_t) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.queries;
    if (child->closed) return -1;
    return query == kHandleQueryWideOk ? child->storage->options_.wideQueryAnswer : 1;
}

int32_t MemoryStorage::childSeekWide(StreamHandle h, int32_t whence, int64_t offset) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.wideSeeks;
    if (child->storage->seekFault_.hit() || child->closed) return -1;
    return child->storage->seekTo(*child, whence, offset);
}

int32_t MemoryStorage::childTellWide(StreamHandle h, int64_t* position) {
    Child* child = liveChild(h);
    if (!child) return -1;
    ++child->calls.wideTells;
    if (child->storage->tellFault_.hit() || child->closed || !position) return -1;
    *position = int64_t(child->position);
    return 0;
}

} // namespace sdc::host
