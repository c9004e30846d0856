/*
 * Gathers the deflated pieces of one part and later copies them, in order, into an archive. fd_
 * tells where the bytes are: while it is negative they are all in held_, afterwards all in the
 * file, never split between the two. take() makes the switch once, through spill(), and writeTo()
 * reads from whichever place holds them. kDeflateEnd is not added here, so the stream is still
 * open after writeTo().
 */
#include "deflated_spill.h"

#include "atomic_file.h"
#include "output_budget.h"
#include "zip_archive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sdc::conv {

namespace {

// Kept in memory up to this many deflated bytes (about 8 MB of a sheet's
// text); past them in the file, so that what the tables hold aside does not
// grow with the cells.
constexpr uint64_t kHeldInMemory = 1 << 20;

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

[[noreturn]] void failed(const std::string& what, int error) {
    throw OutputError("cannot keep the workbook's sheets aside in " + temporaryDirectory() + ": " + what + ": " +
                      std::strerror(error));
}

} // namespace

DeflatedSpill::DeflatedSpill(host::MemoryBudget& memory, OutputBudget* budget) : memory_(memory), budget_(budget) {}

DeflatedSpill::~DeflatedSpill() {
    memory_.giveBack(held_.capacity());
    if (fd_ >= 0) ::close(fd_);
}

void DeflatedSpill::spill() {
    const std::string dir = temporaryDirectory();
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without files of no name: one named, its name gone at once.
        std::string name = dir + "/.sdcconv-sheets-XXXXXX";
        // mkostemp puts the name it chose over the X's in name, which the unlink needs. The open
        // descriptor keeps the file usable once the name is gone.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) failed("the file cannot be made", errno);
        ::unlink(name.c_str());
    }
    // fileBytes_ is still 0, so the held bytes land at the start of the file, ahead of the piece
    // take() writes next.
    write(held_);
    memory_.giveBack(held_.capacity());
    std::string().swap(held_);
}

void DeflatedSpill::write(std::string_view bytes) {
    // The budget is charged before anything is written; a refusal is reported as a file grown too
    // large.
    if (budget_ && !budget_->take(bytes.size())) failed("writing it", EFBIG);
    for (size_t done = 0; done < bytes.size();) {
        // pwrite may write less than asked, so the loop goes on from done until all bytes are out.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(fileBytes_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed("writing it", n < 0 ? errno : EIO);
        done += size_t(n);
    }
    fileBytes_ += bytes.size();
}

void DeflatedSpill::take(DeflatedPiece& piece) {
    // size_ still holds the total before this piece, so it must be updated after this line. The
    // combination needs the inflated length, not that of piece.bytes.
    crc_ = size_ == 0 ? piece.crc : combinedCrc(crc_, piece.crc, piece.size);
    size_ += piece.size;
    // A sum of exactly 1,048,576 bytes still stays in memory; one more sends everything to the
    // file.
    if (fd_ < 0 && held_.size() + piece.bytes.size() <= kHeldInMemory) {
        const size_t before = held_.capacity();
        held_ += piece.bytes;
        memory_.keep(held_.capacity() - before);
        return;
    }
    if (fd_ < 0) spill();
    write(piece.bytes);
}

void DeflatedSpill::writeTo(ZipArchive& archive) {
    if (fd_ < 0) {
        archive.writeRaw(held_);
        return;
    }
    std::string buffer(1 << 20, '\0');
    for (uint64_t at = 0; at < fileBytes_;) {
        const ssize_t n = ::pread(fd_, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), fileBytes_ - at)), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before fileBytes_, which is an error here, not a normal end.
        if (n <= 0) failed("reading it back", n < 0 ? errno : EIO);
        archive.writeRaw(std::string_view(buffer.data(), size_t(n)));
        at += uint64_t(n);
    }
}

} // namespace sdc::conv
