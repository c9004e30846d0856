#include "deflate_pieces.h"

#include <libdeflate.h>
#include <new>
#include <zlib.h>

namespace sdc::conv {

namespace {

// Level 1 in both: sheets are mostly repeated markup, where the fastest
// level already takes most of what a slower one would (the medium
// benchmark's sheet: 41.7 MB to 5.1 MB at level 1, 3.6 MB at level 6, four
// times slower).
constexpr int kLevel = 1;

} // namespace

uint32_t combinedCrc(uint32_t a, uint32_t b, uint64_t bLength) {
    return uint32_t(crc32_combine64(a, b, z_off64_t(bLength)));
}

PieceDeflater::PieceDeflater() : stream_(new z_stream{}) {
    if (deflateInit2(stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream_;
        throw std::bad_alloc();
    }
}

PieceDeflater::~PieceDeflater() {
    deflateEnd(stream_);
    delete stream_;
    if (whole_) libdeflate_free_compressor(whole_);
}

void PieceDeflater::deflate(std::string_view input, DeflatedPiece& piece) {
    if (input.empty()) return;
    deflateReset(stream_);
    // The bound of a finished stream, and room for the flush's empty block.
    const size_t room = deflateBound(stream_, uLong(input.size())) + 16;
    if (scratch_.size() < room) scratch_.resize(room);
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_->avail_in = uInt(input.size());
    stream_->next_out = reinterpret_cast<Bytef*>(scratch_.data());
    stream_->avail_out = uInt(room);
    const int status = ::deflate(stream_, Z_SYNC_FLUSH);
    if ((status != Z_OK && status != Z_BUF_ERROR) || stream_->avail_in != 0) throw std::bad_alloc();
    piece.bytes.append(scratch_.data(), room - stream_->avail_out);
    const uint32_t crc = uint32_t(libdeflate_crc32(0, input.data(), input.size()));
    piece.crc = piece.size == 0 ? crc : combinedCrc(piece.crc, crc, input.size());
    piece.size += input.size();
}

DeflatedPiece PieceDeflater::deflateWhole(std::string_view input) {
    // Made when first needed: a helper thread deflates pieces only.
    if (!whole_ && !(whole_ = libdeflate_alloc_compressor(kLevel))) throw std::bad_alloc();
    DeflatedPiece piece;
    piece.bytes.resize(libdeflate_deflate_compress_bound(whole_, input.size()));
    const size_t n = libdeflate_deflate_compress(whole_, input.data(), input.size(), piece.bytes.data(), piece.bytes.size());
    if (n == 0) throw std::bad_alloc(); // the bound is always enough
    piece.bytes.resize(n);
    piece.crc = uint32_t(libdeflate_crc32(0, input.data(), input.size()));
    piece.size = input.size();
    return piece;
}

} // namespace sdc::conv
