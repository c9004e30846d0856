/*
 * Opens an OLE2 compound file with libgsf and offers it through records of function pointers. The
 * document's record answers the storage query and opens streams directly under the root; an opened
 * stream gets a record of its own for reading, seeking and telling. The static functions find
 * their object through the record's owner and report failure as -1, while the constructor and
 * readRootStreams throw StorageError. An opened Child stays in children_ after its close, so that
 * a late call on its handle is refused.
 */
#include "host/ole2_storage.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <mutex>

namespace sdc::host {

namespace {

// May be called from several threads at once: call_once makes the others wait until the first has
// finished.
void initialiseGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // Make the classes here, once, where every thread then sees them made:
        // libgsf's own first-use set-up is locked in ways ThreadSanitizer
        // cannot follow.
        g_type_class_ref(GSF_INPUT_STDIO_TYPE);
        g_type_class_ref(GSF_INFILE_MSOLE_TYPE);
    });
}

// Takes void* so that one deleter serves both GsfInput and GsfInfile pointers.
struct GObjectRelease {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};

// Takes over the error: the text is copied before the error is freed, and the pointer is cleared
// so that the caller can use it again.
std::string takeMessage(GError*& error, const char* fallback) {
    std::string message = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    error = nullptr;
    return message;
}

} // namespace

// Members are destroyed in reverse order, so the root is released before the file it reads from.
struct Ole2Storage::Gsf {
    std::unique_ptr<GsfInput, GObjectRelease> file;
    std::unique_ptr<GsfInfile, GObjectRelease> root;
};

struct Ole2Storage::Child {
    HostStreamRecord record;
    Ole2Storage* storage;
    std::unique_ptr<GsfInput, GObjectRelease> input; // empty once closed
};

Ole2Storage::Ole2Storage(const std::string& path) : gsf_(std::make_unique<Gsf>()) {
    requireReadableFile(path);
    initialiseGsf();
    GError* error = nullptr;
    gsf_->file.reset(gsf_input_stdio_new(path.c_str(), &error));
    if (!gsf_->file)
        throw StorageError(StorageError::Kind::CannotRead, takeMessage(error, "cannot open the file"));
    gsf_->root.reset(gsf_infile_msole_new(gsf_->file.get(), &error));
    if (!gsf_->root) {
        // Called to free the error; its text is not used.
        takeMessage(error, "");
        throw StorageError(StorageError::Kind::NotStructuredStorage, "not an OLE2 compound file");
    }
    // The two empty slots at the end are the wide seek and tell, which a child's record fills.
    document_.operations = StreamHandleRecord{documentClose, documentRead, documentWrite, documentSeek,
                                              documentTell,  documentQuery, openChild, nullptr, nullptr};
    // The record points back at this object, so the object must stay at its address while handles
    // are in use.
    document_.owner = this;
}

// Defined here, where Gsf and Child are complete types, as deleting them through unique_ptr
// requires.
Ole2Storage::~Ole2Storage() = default;

StreamHandle Ole2Storage::handle() {
    return asHandle(document_);
}

std::vector<std::string> Ole2Storage::rootChildNames() const {
    std::vector<std::string> names;
    const int count = gsf_infile_num_children(gsf_->root.get());
    for (int i = 0; i < count; ++i)
        if (const char* name = gsf_infile_name_by_index(gsf_->root.get(), i)) names.emplace_back(name);
    return names;
}

std::map<std::string, std::vector<uint8_t>> Ole2Storage::readRootStreams() const {
    std::map<std::string, std::vector<uint8_t>> streams;
    const int count = gsf_infile_num_children(gsf_->root.get());
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<GsfInput, GObjectRelease> input(gsf_infile_child_by_index(gsf_->root.get(), i));
        const char* name = gsf_infile_name_by_index(gsf_->root.get(), i);
        if (!input || !name) continue;
        // The type alone does not tell: libgsf gives the streams of an OLE2 file as GsfInfile too,
        // with -1 children. An empty storage has 0 and is skipped like the others.
        if (GSF_IS_INFILE(input.get()) && gsf_infile_num_children(GSF_INFILE(input.get())) >= 0) continue;
        std::vector<uint8_t> bytes(size_t(gsf_input_size(input.get())));
        // An empty stream is not read but is still put in the map, with no bytes.
        if (!bytes.empty() && !gsf_input_read(input.get(), bytes.size(), bytes.data()))
            throw StorageError(StorageError::Kind::CannotRead, std::string("cannot read the stream ") + name);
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
    // Comparing the function pointer shows that the parent is a document record made here before
    // its owner is taken for an Ole2Storage. A child's record has no openChild, so it cannot serve
    // as a parent.
    if (!out || !spec || !spec->parent || spec->parent->openChild != &Ole2Storage::openChild) return -1;
    if (request != kOpenChildRequest || flag != kOpenChildFlag) return -1;
    Ole2Storage* self = ownerOf<Ole2Storage>(spec->parent);
    const char* name = nullptr;
    if (!childNameOf(*spec, name)) return -1;
    // Only direct children of the root: libgsf looks up a single name here.
    std::unique_ptr<GsfInput, GObjectRelease> input(gsf_infile_child_by_name(self->gsf_->root.get(), name));
    if (!input) return -1;
    // A storage is not a stream.
    if (GSF_IS_INFILE(input.get()) && gsf_infile_num_children(GSF_INFILE(input.get())) >= 0) return -1;
    // Allocation may throw, and an exception must not leave through the function pointer; the
    // input is released on the way out.
    try {
        auto child = std::make_unique<Child>();
        child->record.operations = StreamHandleRecord{childClose, childRead,  childWrite,    childSeek,    childTell,
                                                      childQuery, nullptr,    childSeekWide, childTellWide};
        // The Child is on the heap and just its pointer is moved into children_, so this address
        // and the handle stay valid as more streams are opened.
        child->record.owner = child.get();
        child->storage = self;
        child->input = std::move(input);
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
    // A closed child has no input and gives nullptr, which the callers turn into -1. A second
    // close therefore fails and is not counted in closed_.
    Child* child = ownerOf<Child>(h);
    return child && child->input ? child : nullptr;
}

int32_t Ole2Storage::childClose(StreamHandle h) {
    Child* child = liveChild(h);
    if (!child) return -1;
    child->input.reset();
    ++child->storage->closed_;
    return 0;
}

int32_t Ole2Storage::childRead(StreamHandle h, void* buffer, uint32_t count, uint32_t* got) {
    Child* child = liveChild(h);
    if (!child || !got || (!buffer && count)) return -1;
    const gsf_off_t remaining = gsf_input_remaining(child->input.get());
    // gsf_input_read fails when asked for more than is left, so the count is cut first: 64 asked
    // with 10 left reads 10. At the end this gives 0 bytes and success, not an error.
    const size_t n = size_t(std::min<gsf_off_t>(remaining > 0 ? remaining : 0, count));
    if (n && !gsf_input_read(child->input.get(), n, static_cast<guint8*>(buffer))) return -1;
    *got = uint32_t(n);
    return 0;
}

int32_t Ole2Storage::childWrite(StreamHandle, const void*, uint32_t, uint32_t*) {
    return -1;
}

int32_t Ole2Storage::seekTo(Child& child, int32_t whence, int64_t offset) {
    GSeekType type;
    switch (whence) {
    case 0: type = G_SEEK_SET; break;
    case 1: type = G_SEEK_CUR; break;
    case 2: type = G_SEEK_END; break;
    // An unknown whence is refused before the position is touched.
    default: return -1;
    }
    // libgsf refuses positions before the start and past the end.
    return gsf_input_seek(child.input.get(), offset, type) ? -1 : 0;
}

int32_t Ole2Storage::childSeek(StreamHandle h, int32_t whence, int32_t offset) {
    Child* child = liveChild(h);
    if (!child) return -1;
    // An absolute offset is unsigned 32-bit; the others are signed.
    return seekTo(*child, whence, whence == 0 ? int64_t(uint32_t(offset)) : int64_t(offset));
}

int32_t Ole2Storage::childTell(StreamHandle h, uint32_t* position) {
    Child* child = liveChild(h);
    if (!child || !position) return -1;
    const gsf_off_t at = gsf_input_tell(child->input.get());
    // A position that 32 bits cannot hold is an error rather than a cut-off number; childTellWide
    // gives it whole.
    if (at < 0 || at > gsf_off_t(UINT32_MAX)) return -1;
    *position = uint32_t(at);
    return 0;
}

int32_t Ole2Storage::childQuery(StreamHandle h, int32_t query, intptr_t) {
    Child* child = liveChild(h);
    if (!child) return -1;
    // 0 means yes, as in documentQuery: it tells the caller that the wide seek and tell of this
    // record may be used.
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
    const gsf_off_t at = gsf_input_tell(child->input.get());
    if (at < 0) return -1;
    *position = int64_t(at);
    return 0;
}

} // namespace sdc::host
