/*
 * Opens an OLE2 file and answers a filter's handle calls on it: the document handle opens children
 * by name, and each child reads, seeks and tells over one root stream. The operation tables call
 * back into Document and Child through the owner pointer in their records. Children share the one
 * file but keep their own positions, so reads on several can interleave. Failures reach the caller
 * as -1, and a memory limit error is also kept for rethrowFailure.
 */
#include "host/compound/ole2_storage.h"

#include "host/streams/handle_operations.h"
#include "host/streams/stream_position.h"

namespace sdc::host {

// A stream's answers; every call on a closed child fails.
struct Ole2Storage::Child {
    HostStreamRecord record;
    Ole2Storage* storage;
    CompoundFile::StreamInfo stream;
    uint64_t position = 0;
    bool open = true;

    int32_t seekTo(int32_t whence, int64_t offset) {
        // A closed child and a refused target both end as no value, so a failed seek leaves
        // position as it was.
        const std::optional<uint64_t> target = open ? seekTarget(position, stream.size, whence, offset) : std::nullopt;
        if (!target) return -1;
        position = *target;
        return 0;
    }

    int32_t close();
    int32_t read(void* buffer, uint32_t count, uint32_t* got);
    int32_t seek(int32_t whence, int32_t offset) { return seekTo(whence, narrowSeekOffset(whence, offset)); }
    int32_t tell(uint32_t* at) { return open ? tellNarrow(position, at) : -1; }
    int32_t query(int32_t query, intptr_t) { return !open ? -1 : query == kHandleQueryWideOk ? 0 : 1; }
    int32_t seekWide(int32_t whence, int64_t offset) { return seekTo(whence, offset); }
    int32_t tellWide(int64_t* at) { return open ? host::tellWide(position, at) : -1; }
};

Ole2Storage::Ole2Storage(const std::string& path, MemoryBudget* memory) : file_(path, memory) {
    // The record points into this very object, which holds because the storage cannot be copied.
    document_.record.operations = operationsOf<Document>();
    document_.record.owner = &document_;
    document_.storage = this;
}

Ole2Storage::~Ole2Storage() = default;

StreamHandle Ole2Storage::handle() {
    return asHandle(document_.record);
}

std::vector<std::string> Ole2Storage::rootChildNames() const {
    return file_.rootChildNames();
}

std::map<std::string, std::vector<uint8_t>> Ole2Storage::readRootStreams() const {
    std::map<std::string, std::vector<uint8_t>> streams;
    for (const std::string& name : file_.rootStreamNames()) {
        // A name listed twice is read once, since the lookup goes by name alone.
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

int32_t Ole2Storage::Document::openChild(StreamHandle* out, int32_t request, const ChildStreamSpec& spec,
                                         int32_t flag) {
    if (!out || request != kOpenChildRequest || flag != kOpenChildFlag) return -1;
    Ole2Storage* self = storage;
    const char* name = nullptr;
    if (!childNameOf(spec, name)) return -1;
    try {
        // Only streams directly under the root: a storage is not a stream.
        std::optional<CompoundFile::StreamInfo> stream = self->file_.findRootStream(name);
        if (!stream) return -1;
        // Each child has its own allocation, so the record a handle points to stays put when
        // children_ grows.
        auto child = std::make_unique<Child>();
        child->record.operations = operationsOf<Child>();
        child->record.owner = child.get();
        child->storage = self;
        child->stream = std::move(*stream);
        self->children_.push_back(std::move(child));
    } catch (const MemoryLimitError&) {
        // Only the first such error is kept; later ones still answer -1.
        if (!self->failure_) self->failure_ = std::current_exception();
        return -1;
    } catch (...) {
        return -1;
    }
    // Counted only once the child is stored, so a failed open never shows in childrenOpen().
    ++self->opened_;
    *out = asHandle(self->children_.back()->record);
    return 0;
}

// ---- child handles ------------------------------------------------------------

int32_t Ole2Storage::Child::close() {
    // A second close stops here, before closed_ could pass opened_.
    if (!open) return -1;
    open = false;
    stream = {};
    ++storage->closed_;
    return 0;
}

int32_t Ole2Storage::Child::read(void* buffer, uint32_t count, uint32_t* got) {
    if (!open || !got || (!buffer && count)) return -1;
    // A count of 0 skips the file and succeeds with 0 bytes, even with a null buffer. Otherwise
    // position moves by what was read, not by what was asked for.
    const size_t n = count ? storage->file_.read(stream, position, buffer, count) : 0;
    position += n;
    *got = uint32_t(n);
    return 0;
}

} // namespace sdc::host
