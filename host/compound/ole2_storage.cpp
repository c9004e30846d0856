#include "host/compound/ole2_storage.h"

#include <algorithm>

namespace sdc::host {

struct Ole2Storage::Child {
    HostStreamRecord record;
    Ole2Storage* storage;
    CompoundFile::StreamInfo stream;
    uint64_t position = 0;
    bool open = true;
};

Ole2Storage::Ole2Storage(const std::string& path) : file_(path) {
    document_.operations = StreamHandleRecord{documentClose, documentRead, documentWrite, documentSeek,
                                              documentTell,  documentQuery, openChild, nullptr, nullptr};
    document_.owner = this;
}

Ole2Storage::~Ole2Storage() = default;

StreamHandle Ole2Storage::handle() {
    return asHandle(document_);
}

std::vector<std::string> Ole2Storage::rootChildNames() const {
    return file_.rootChildNames();
}

std::map<std::string, std::vector<uint8_t>> Ole2Storage::readRootStreams() const {
    std::map<std::string, std::vector<uint8_t>> streams;
    for (const std::string& name : file_.rootStreamNames()) {
        if (streams.count(name)) continue;
        const std::optional<CompoundFile::StreamInfo> stream = file_.findRootStream(name);
        if (!stream) continue;
        std::vector<uint8_t> bytes(size_t(stream->size));
        file_.read(*stream, 0, bytes.data(), bytes.size());
        streams.emplace(name, std::move(bytes));
    }
    return streams;
}

// ---- document handle: only the storage query and child opening work -----------

int32_t Ole2Storage::documentClose(StreamHandle) {
    return -1;
}
int32_t Ole2Storage::documentRead(StreamHandle, void*, uint32_t, uint32_t*) {
    return -1;
}
int32_t Ole2Storage::documentWrite(StreamHandle, const void*, uint32_t, uint32_t*) {
    return -1;
}
int32_t Ole2Storage::documentSeek(StreamHandle, int32_t, int32_t) {
    return -1;
}
int32_t Ole2Storage::documentTell(StreamHandle, uint32_t*) {
    return -1;
}
int32_t Ole2Storage::documentQuery(StreamHandle, int32_t query, intptr_t) {
    return query == kHandleQueryIsStorage ? 0 : 1;
}

int32_t Ole2Storage::openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag) {
    if (out) *out = nullptr;
    if (!out || !spec || !spec->parent || spec->parent->openChild != &Ole2Storage::openChild) return -1;
    if (request != kOpenChildRequest || flag != kOpenChildFlag) return -1;
    Ole2Storage* self = ownerOf<Ole2Storage>(spec->parent);
    const char* name = nullptr;
    if (!childNameOf(*spec, name)) return -1;
    try {
        // Only streams directly under the root: a storage is not a stream.
        std::optional<CompoundFile::StreamInfo> stream = self->file_.findRootStream(name);
        if (!stream) return -1;
        auto child = std::make_unique<Child>();
        child->record.operations = StreamHandleRecord{childClose, childRead,  childWrite,    childSeek,    childTell,
                                                      childQuery, nullptr,    childSeekWide, childTellWide};
        child->record.owner = child.get();
        child->storage = self;
        child->stream = std::move(*stream);
        self->children_.push_back(std::move(child));
    } catch (...) {
        return -1;
    }
    ++self->opened_;
    *out = asHandle(self->children_.back()->record);
    return 0;
}

// ---- child handles ------------------------------------------------------------

Ole2Storage::Child* Ole2Storage::liveChild(StreamHandle h) {
    Child* child = ownerOf<Child>(h);
    return child && child->open ? child : nullptr;
}

int32_t Ole2Storage::childClose(StreamHandle h) {
    Child* child = liveChild(h);
    if (!child) return -1;
    child->open = false;
    child->stream = {};
    ++child->storage->closed_;
    return 0;
}

int32_t Ole2Storage::childRead(StreamHandle h, void* buffer, uint32_t count, uint32_t* got) {
    Child* child = liveChild(h);
    if (!child || !got || (!buffer && count)) return -1;
    const size_t n = count ? child->storage->file_.read(child->stream, child->position, buffer, count) : 0;
    child->position += n;
    *got = uint32_t(n);
    return 0;
}

int32_t Ole2Storage::childWrite(StreamHandle, const void*, uint32_t, uint32_t*) {
    return -1;
}

int32_t Ole2Storage::seekTo(Child& child, int32_t whence, int64_t offset) {
    const int64_t size = int64_t(child.stream.size);
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = int64_t(child.position); break;
    case 2: base = size; break;
    default: return -1;
    }
    // Positions before the start and past the end are refused; the end itself is fine.
    if (offset < -base || offset > size - base) return -1;
    child.position = uint64_t(base + offset);
    return 0;
}

int32_t Ole2Storage::childSeek(StreamHandle h, int32_t whence, int32_t offset) {
    Child* child = liveChild(h);
    if (!child) return -1;
    // An absolute offset is unsigned 32-bit; the others are signed.
    return seekTo(*child, whence, whence == 0 ? int64_t(uint32_t(offset)) : int64_t(offset));
}

int32_t Ole2Storage::childTell(StreamHandle h, uint32_t* position) {
    Child* child = liveChild(h);
    if (!child || !position || child->position > UINT32_MAX) return -1;
    *position = uint32_t(child->position);
    return 0;
}

int32_t Ole2Storage::childQuery(StreamHandle h, int32_t query, intptr_t) {
    Child* child = liveChild(h);
    if (!child) return -1;
    return query == kHandleQueryWideOk ? 0 : 1;
}

int32_t Ole2Storage::childSeekWide(StreamHandle h, int32_t whence, int64_t offset) {
    Child* child = liveChild(h);
    if (!child) return -1;
    return seekTo(*child, whence, offset);
}

int32_t Ole2Storage::childTellWide(StreamHandle h, int64_t* position) {
    Child* child = liveChild(h);
    if (!child || !position) return -1;
    *position = int64_t(child->position);
    return 0;
}

} // namespace sdc::host
