/*
 * Lets one file on disk be read through a stream handle. The position lives in the C file object,
 * which read, seek and tell share. The constructor either ends with an open file and a filled
 * record or throws.
 */
#include "host/streams/plain_file_handle.h"

#include "host/streams/handle_operations.h"
#include "host/streams/stream_position.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sdc::host {

PlainFileHandle::PlainFileHandle(const std::string& path) {
    requireReadableFile(path);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
    answers_.record.operations = operationsOf<Answers>();
    // The record points into this object, so the handle is good only while the object lives and
    // stays in place.
    answers_.record.owner = &answers_;
    answers_.file = this;
}

PlainFileHandle::~PlainFileHandle() {
    if (file_) std::fclose(file_);
}

StreamHandle PlainFileHandle::handle() {
    return asHandle(answers_.record);
}

int32_t PlainFileHandle::Answers::read(void* buffer, uint32_t count, uint32_t* got) {
    if (!got || (!buffer && count)) return -1;
    const size_t n = count ? std::fread(buffer, 1, count, file->file_) : 0;
    // A short count alone just means the end of the file and succeeds with fewer bytes.
    if (n < count && std::ferror(file->file_)) return -1;
    *got = uint32_t(n);
    return 0;
}

int32_t PlainFileHandle::Answers::seek(int32_t whence, int32_t offset) {
    struct stat status;
    const off_t at = ftello(file->file_);
    // The size is fetched on each seek, so a target is checked against the file's present length.
    if (at < 0 || fstat(fileno(file->file_), &status) != 0 || status.st_size < 0) return -1;
    const std::optional<uint64_t> target =
        seekTarget(uint64_t(at), uint64_t(status.st_size), whence, narrowSeekOffset(whence, offset));
    if (!target) return -1;
    return fseeko(file->file_, off_t(*target), SEEK_SET) ? -1 : 0;
}

int32_t PlainFileHandle::Answers::tell(uint32_t* position) {
    const off_t at = ftello(file->file_);
    return at < 0 ? -1 : tellNarrow(uint64_t(at), position);
}

int32_t PlainFileHandle::Answers::query(int32_t, intptr_t) {
    ++file->queries_;
    return 1; // not a structured storage, and nothing else to offer
}

} // namespace sdc::host
