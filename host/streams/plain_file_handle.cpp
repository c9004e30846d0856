#include "host/streams/plain_file_handle.h"

#include <cerrno>
#include <cstring>

namespace sdc::host {

PlainFileHandle::PlainFileHandle(const std::string& path) {
    requireReadableFile(path);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
    record_.operations = StreamHandleRecord{close, read, write, seek, tell, query, openChild, nullptr, nullptr};
    record_.owner = this;
}

PlainFileHandle::~PlainFileHandle() {
    if (file_) std::fclose(file_);
}

StreamHandle PlainFileHandle::handle() {
    return asHandle(record_);
}

int32_t PlainFileHandle::close(StreamHandle) {
    return -1; // the host owns the file
}

int32_t PlainFileHandle::read(StreamHandle h, void* buffer, uint32_t count, uint32_t* got) {
    PlainFileHandle* self = ownerOf<PlainFileHandle>(h);
    if (!got || (!buffer && count)) return -1;
    const size_t n = count ? std::fread(buffer, 1, count, self->file_) : 0;
    if (n < count && std::ferror(self->file_)) return -1;
    *got = uint32_t(n);
    return 0;
}

int32_t PlainFileHandle::write(StreamHandle, const void*, uint32_t, uint32_t*) {
    return -1;
}

int32_t PlainFileHandle::seek(StreamHandle h, int32_t whence, int32_t offset) {
    PlainFileHandle* self = ownerOf<PlainFileHandle>(h);
    if (whence == 0) return fseeko(self->file_, off_t(uint32_t(offset)), SEEK_SET) ? -1 : 0;
    if (whence == 2) return fseeko(self->file_, off_t(offset), SEEK_END) ? -1 : 0;
    return -1;
}

int32_t PlainFileHandle::tell(StreamHandle h, uint32_t* position) {
    PlainFileHandle* self = ownerOf<PlainFileHandle>(h);
    const off_t at = ftello(self->file_);
    if (!position || at < 0 || at > off_t(UINT32_MAX)) return -1;
    *position = uint32_t(at);
    return 0;
}

int32_t PlainFileHandle::query(StreamHandle h, int32_t, intptr_t) {
    ++ownerOf<PlainFileHandle>(h)->queries_;
    return 1; // not a structured storage, and nothing else to offer
}

int32_t PlainFileHandle::openChild(StreamHandle* out, int32_t, ChildStreamSpec*, int32_t) {
    if (out) *out = nullptr;
    return -1;
}

} // namespace sdc::host
