/*
 * Turns each part into one archive entry by one of two paths. Text that still fits in out_ at
 * endPart is deflated whole. Otherwise the first piece to reach stream_, or the first
 * appendJoined, opens the entry early, and the bytes follow as they come while crc_ and size_ are
 * summed.
 */
#include "package_writer.h"

#include "atomic_file.h"

namespace sdc::conv {

// path is copied into path_ before it is moved into archive_, which holds only while path_ is
// declared first.
PackageWriter::PackageWriter(std::FILE* file, std::filesystem::path path, OutputBudget* budget,
                             Unwritable unwritable)
    : path_(path), archive_(file, std::move(path), budget), out_(deflater_, unwritable) {
    out_.sendTo(&stream_);
}

void PackageWriter::addStored(const std::string& name, std::string_view content, std::string mediaType) {
    archive_.addStored(name, content);
    parts_.push_back({name, std::move(mediaType)});
}

void PackageWriter::addPart(const std::string& name, std::string_view content, std::string mediaType) {
    const DeflatedPiece whole = deflater_.deflateWhole(content);
    archive_.beginDeflated(name, false);
    archive_.writeRaw(whole.bytes);
    archive_.endDeflated(whole.crc, whole.size);
    parts_.push_back({name, std::move(mediaType)});
}

void PackageWriter::beginPart(const std::string& name, std::string mediaType) {
    if (inPart_) throw OutputError("cannot write " + path_.string() + ": two parts at once");
    out_.clear();
    inPart_ = true;
    streaming_ = false;
    crc_ = 0;
    size_ = 0;
    partName_ = name;
    parts_.push_back({name, std::move(mediaType)});
}

void PackageWriter::startStreaming() {
    if (streaming_) return;
    // A part that outgrows the buffer may outgrow 4 GiB too: its headers leave room.
    archive_.beginDeflated(partName_, true);
    streaming_ = true;
}

void PackageWriter::writePiece(const DeflatedPiece& piece) {
    startStreaming();
    archive_.writeRaw(piece.bytes);
    // size_ must still count only the text before this piece: 10 bytes and then 5 call combinedCrc
    // with 5 and leave size_ at 15.
    crc_ = size_ == 0 ? piece.crc : combinedCrc(crc_, piece.crc, piece.size);
    size_ += piece.size;
}

void PackageWriter::appendJoined(uint32_t crc, uint64_t size, const std::function<void(ZipArchive&)>& writeBytes) {
    // Text still held goes out first, or it would land behind the joined bytes.
    out_.flush();
    startStreaming();
    writeBytes(archive_);
    if (size == 0) return;
    crc_ = size_ == 0 ? crc : combinedCrc(crc_, crc, size);
    size_ += size;
}

void PackageWriter::endPart() {
    inPart_ = false;
    if (!streaming_) {
        // Never outgrew the buffer: deflated whole.
        const DeflatedPiece whole = deflater_.deflateWhole(out_.held());
        out_.clear();
        archive_.beginDeflated(partName_, false);
        archive_.writeRaw(whole.bytes);
        archive_.endDeflated(whole.crc, whole.size);
        return;
    }
    // This may write one more piece, so crc_ and size_ are final only after it.
    out_.flush();
    out_.clear();
    archive_.writeRaw(kDeflateEnd);
    archive_.endDeflated(crc_, size_);
}

void PackageWriter::close() {
    archive_.close();
}

} // namespace sdc::conv
