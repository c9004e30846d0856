#include "zip_archive.h"

#include "atomic_file.h"
#include "output_budget.h"

#include <cerrno>
#include <cstring>
#include <zip.h>

namespace sdc::conv {

// minizip reaches the file through these; stream is the archive itself.
struct ZipArchive::Io {
    static voidpf open(voidpf opaque, const void*, int) { return opaque; }
    static uLong read(voidpf, voidpf, void*, uLong) { return 0; } // never read back
    static uLong write(voidpf, voidpf stream, const void* buffer, uLong size) {
        auto* self = static_cast<ZipArchive*>(stream);
        if (self->discarding_) return size;
        const uint64_t at = uint64_t(::ftello(self->file_)) - self->start_;
        // Bytes written again (a header completed) were counted once already.
        const uint64_t fresh = at + size > self->end_ ? at + size - std::max(at, self->end_) : 0;
        if (self->budget_ && fresh && !self->budget_->take(fresh)) {
            self->overBudget_ = true;
            self->error_ = EFBIG;
            return 0;
        }
        if (self->closing_ && size == 4) { // minizip writes each field of the end records on its own
            uint32_t field = 0;
            std::memcpy(&field, buffer, 4);
            // The first signature seen: a size or offset written after it may read the same.
            if (self->endAt_ == kNoEnd && field == kZip64EndSignature) self->zip64End_ = true;
            if (self->endAt_ == kNoEnd && field == kEndSignature) self->endAt_ = at;
        }
        const size_t written = std::fwrite(buffer, 1, size, self->file_);
        if (written != size && !self->error_) self->error_ = errno ? errno : EIO;
        self->end_ = std::max(self->end_, at + written);
        return uLong(written);
    }
    static ZPOS64_T tell(voidpf, voidpf stream) {
        auto* self = static_cast<ZipArchive*>(stream);
        return ZPOS64_T(::ftello(self->file_)) - self->start_;
    }
    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* self = static_cast<ZipArchive*>(stream);
        off_t to = 0;
        switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: to = off_t(self->start_ + offset); break;
        case ZLIB_FILEFUNC_SEEK_CUR: to = ::ftello(self->file_) + off_t(offset); break;
        case ZLIB_FILEFUNC_SEEK_END: to = off_t(self->start_ + self->end_ + offset); break;
        default: return -1;
        }
        return ::fseeko(self->file_, to, SEEK_SET) == 0 ? 0 : -1;
    }
    static int close(voidpf, voidpf) { return 0; } // the file is the caller's
    static int error(voidpf, voidpf stream) { return static_cast<ZipArchive*>(stream)->error_ != 0; }
};

namespace {

// Every part is dated 1 January 1980, the first day a ZIP archive can
// name: the same document gives the same bytes.
zip_fileinfo partInfo() {
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    info.external_fa = 0100644u << 16; // a plain file, readable by all
    return info;
}

constexpr uLong kMadeByUnix = 3 << 8 | 20; // Unix, version 2.0 of the format

void put16(std::string& out, uint64_t v) {
    for (int i = 0; i < 2; ++i) out += char(v >> 8 * i & 0xFF);
}
void put32(std::string& out, uint64_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> 8 * i & 0xFF);
}
void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char(v >> 8 * i & 0xFF);
}

} // namespace

ZipArchive::ZipArchive(std::FILE* file, std::filesystem::path path, OutputBudget* budget)
    : file_(file), path_(std::move(path)), budget_(budget) {
    const off_t at = ::ftello(file_);
    start_ = at > 0 ? uint64_t(at) : 0;
    zlib_filefunc64_def io{};
    io.zopen64_file = Io::open;
    io.zread_file = Io::read;
    io.zwrite_file = Io::write;
    io.ztell64_file = Io::tell;
    io.zseek64_file = Io::seek;
    io.zclose_file = Io::close;
    io.zerror_file = Io::error;
    io.opaque = this;
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip_) fail("the archive could not be started");
}

ZipArchive::~ZipArchive() {
    // A run that failed midway: minizip's memory goes, and nothing more is
    // written; the file is the caller's to abandon.
    discarding_ = true;
    if (zip_) zipClose(zip_, nullptr);
}

void ZipArchive::fail(const std::string& what) const {
    throw OutputError("cannot write " + path_.string() + ": " + what);
}

void ZipArchive::check(int status, const char* what) const {
    if (status == ZIP_OK && error_ == 0) return;
    if (error_ != 0) fail(std::strerror(error_));
    fail(std::string(what) + " failed (" + std::to_string(status) + ")");
}

void ZipArchive::addStored(const std::string& name, std::string_view content) {
    ++entries_;
    const zip_fileinfo info = partInfo();
    check(zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                  8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, 0),
          "starting a part");
    check(zipWriteInFileInZip(zip_, content.data(), unsigned(content.size())), "writing a part");
    check(zipCloseFileInZip(zip_), "ending a part");
}

void ZipArchive::beginDeflated(const std::string& name, bool large) {
    ++entries_;
    const zip_fileinfo info = partInfo();
    // raw: the bytes come deflated; level 1 only marks the part as deflated fast.
    check(zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1,
                                  -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, large ? 1 : 0),
          "starting a part");
}

void ZipArchive::writeRaw(std::string_view deflated) {
    constexpr size_t kMostAtOnce = 1u << 30; // minizip counts in unsigned
    while (!deflated.empty()) {
        const size_t n = std::min(deflated.size(), kMostAtOnce);
        check(zipWriteInFileInZip(zip_, deflated.data(), unsigned(n)), "writing a part");
        deflated.remove_prefix(n);
    }
}

void ZipArchive::endDeflated(uint32_t crc, uint64_t size) {
    check(zipCloseFileInZipRaw64(zip_, size, crc), "ending a part");
}

void ZipArchive::close() {
    void* zip = zip_;
    zip_ = nullptr;
    const uint64_t directoryAt = end_; // the central directory follows the last part
    closing_ = true;
    check(zipClose(zip, nullptr), "ending the archive");
    closing_ = false;
    // minizip writes the ZIP64 end records only for a directory past 4 GiB;
    // more than 65,534 parts need them too (the plain record's counts are
    // 16 bits), or readers find the count 65,535 and stop there.
    if (entries_ >= 0xFFFF && !zip64End_) {
        if (endAt_ == kNoEnd) fail("ending the archive: its end record was not seen");
        std::string end;
        put32(end, kZip64EndSignature);
        put64(end, 44); // the record's size after this field
        put16(end, kMadeByUnix);
        put16(end, 45); // version 4.5 of the format reads ZIP64
        put32(end, 0);
        put32(end, 0);
        put64(end, entries_);
        put64(end, entries_);
        put64(end, endAt_ - directoryAt);
        put64(end, directoryAt);
        put32(end, kZip64LocatorSignature);
        put32(end, 0);
        put64(end, endAt_); // where the ZIP64 end record begins
        put32(end, 1);
        put32(end, kEndSignature);
        put32(end, 0);
        put16(end, 0xFFFF);
        put16(end, 0xFFFF);
        put32(end, endAt_ - directoryAt);
        put32(end, directoryAt);
        put16(end, 0);
        if (::fseeko(file_, off_t(start_ + endAt_), SEEK_SET) != 0) fail(std::strerror(errno));
        if (Io::write(nullptr, this, end.data(), uLong(end.size())) != end.size()) check(ZIP_ERRNO, "ending the archive");
    }
    if (std::fflush(file_) != 0) fail(std::strerror(errno));
}

} // namespace sdc::conv
