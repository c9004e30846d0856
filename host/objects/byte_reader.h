// Little-endian reads over bytes held in memory, inside a range: a read past
// its end gives 0 and a fault that stays, so a parser reads a group of
// fields and tests ok() once. For the embedded objects' streams, which the
// host reads whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace sdc::host {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes), end_(bytes.size()) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t end() const { return end_; }
    size_t left() const { return pos_ < end_ ? end_ - pos_ : 0; }

    // Moves to at, inside [0, end]; past it faults and stays at the end.
    void seek(size_t at) {
        if (at > end_) {
            ok_ = false;
            at = end_;
        }
        pos_ = at;
    }
    void skip(size_t n) { seek(n <= left() ? pos_ + n : end_ + 1); }

    // The range [begin, end) of this one; outside it: an empty, faulted reader.
    ByteReader within(size_t begin, size_t end) const {
        ByteReader r(bytes_);
        if (begin > end || end > end_) {
            r.end_ = r.pos_ = begin < end_ ? begin : end_;
            r.ok_ = false;
            return r;
        }
        r.pos_ = begin;
        r.end_ = end;
        return r;
    }

    uint32_t u8() { return uint32_t(take(1)); }
    uint32_t u16() { return uint32_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    double f64() {
        const uint64_t bits = take(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // n bytes as they are; fewer (and the fault) at the end.
    std::string bytes(size_t n) {
        const size_t got = n <= left() ? n : left();
        std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), got);
        pos_ += got;
        if (got < n) ok_ = false;
        return out;
    }
    // A 16-bit length, then that many bytes.
    std::string counted() {
        const uint32_t n = u16();
        return ok_ ? bytes(n) : std::string();
    }

private:
    uint64_t take(size_t n) {
        if (!ok_ || left() < n) {
            ok_ = false;
            pos_ = end_;
            return 0;
        }
        uint64_t v = 0;
        for (size_t k = 0; k < n; ++k) v |= uint64_t(bytes_[pos_ + k]) << (8 * k);
        pos_ += n;
        return v;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0, end_;
    bool ok_ = true;
};

} // namespace sdc::host
