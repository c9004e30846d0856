// Deflating a part in pieces: each piece is raw deflate blocks that end on
// a byte boundary and leave the stream open (a sync flush, no history
// shared with the piece before), so pieces deflated apart, on any thread,
// join in order into one stream, which kDeflateEnd closes. A part small
// enough to be deflated at once is one complete stream instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct z_stream_s;
struct libdeflate_compressor;

namespace sdc::conv {

struct DeflatedPiece {
    std::string bytes;
    uint32_t crc = 0;  // CRC-32 of the bytes it inflates to
    uint64_t size = 0; // how many they are
};

// The CRC-32 of a followed by b, from theirs and b's length.
uint32_t combinedCrc(uint32_t a, uint32_t b, uint64_t bLength);

// What ends a stream of pieces: an empty final block.
inline constexpr std::string_view kDeflateEnd("\x03\x00", 2);

// Deflates pieces and whole parts, one at a time; one per thread.
class PieceDeflater {
public:
    PieceDeflater();
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // input deflated as one piece, appended to piece (whose crc and size
    // then cover it too).
    void deflate(std::string_view input, DeflatedPiece& piece);
    // input deflated whole, as a complete stream (nothing to close it).
    DeflatedPiece deflateWhole(std::string_view input);

private:
    z_stream_s* stream_;
    libdeflate_compressor* whole_ = nullptr;
    std::string scratch_; // what a piece deflates to, before it is appended
};

} // namespace sdc::conv
