// The text of a package part as it is made: markup put as it is, texts and
// attribute values escaped, gathered in a buffer and handed on deflated,
// piece by piece, whenever the buffer fills. What the buffer holds at the
// end of a part that never filled it is deflated whole.
#pragma once

#include "deflate_pieces.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace sdc::conv {

// Where a part's pieces go.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void take(DeflatedPiece& piece) = 0;
};

// What becomes of a character XML 1.0 cannot hold (controls other than
// tab, line feed and carriage return, U+FFFE and U+FFFF) and of bytes that
// are no UTF-8.
enum class Unwritable {
    // _xHHHH_, as a workbook's strings escape them; a literal "_xHHHH_" has
    // its underscore escaped so that it reads back as written.
    Escape,
    // U+FFFD, counted (unwritableReplaced).
    Replace,
};

class XmlOut {
public:
    static constexpr size_t kCapacity = 256 << 10;

    XmlOut(PieceDeflater& deflater, Unwritable unwritable);
    XmlOut(const XmlOut&) = delete;
    XmlOut& operator=(const XmlOut&) = delete;

    // Where the pieces go from now on.
    void sendTo(PieceSink* sink) { sink_ = sink; }
    Unwritable unwritable() const { return unwritable_; }
    void setUnwritable(Unwritable unwritable) { unwritable_ = unwritable; }

    void put(char c) {
        if (used_ == kCapacity) drain();
        buffer_[used_++] = c;
    }
    void put(std::string_view text) {
        if (text.size() > kCapacity - used_) {
            putLong(text);
            return;
        }
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put(uint64_t number);
    // The shortest text that reads back as the same double (finite only).
    void putNumber(double value);
    // Element content, escaped.
    void text(std::string_view utf8) { escaped(utf8, false); }
    // An attribute's value, escaped (its quotes are the caller's).
    void attribute(std::string_view utf8) { escaped(utf8, true); }

    // The buffer deflated as a piece and handed on, even when it never filled.
    void flush();
    // A piece deflated elsewhere, handed on after what the buffer holds.
    void appendPiece(DeflatedPiece& piece) {
        drain();
        drained_ = true;
        sink_->take(piece);
    }
    // Whether nothing was handed on since the last take: the part fits the buffer.
    bool fitsWhole() const { return !drained_; }
    // What the buffer holds, for a part that fits it; emptied by clear.
    std::string_view held() const { return {buffer_.get(), used_}; }
    void clear() {
        used_ = 0;
        drained_ = false;
    }
    PieceDeflater& deflater() { return deflater_; }

    // Characters replaced by U+FFFD under Unwritable::Replace, so far.
    uint64_t unwritableReplaced() const { return replaced_; }

private:
    void drain();
    void putLong(std::string_view text);
    void escaped(std::string_view text, bool attribute);
    const char* special(const char* at, const char* end, bool attribute);

    PieceDeflater& deflater_;
    PieceSink* sink_ = nullptr;
    Unwritable unwritable_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool drained_ = false;
    uint64_t replaced_ = 0;
    DeflatedPiece piece_; // reused, so its room is kept
};

} // namespace sdc::conv
