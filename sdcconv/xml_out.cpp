#include "xml_out.h"

#include "file_naming.h"

#include "host/values/values.h"

#include <array>

namespace sdc::conv {

namespace {

// Which bytes a text may not simply copy: markup, controls, the underscore
// that may start an escape, and every byte of a multi-byte character
// (checked to be UTF-8 that XML can hold).
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[size_t(c)] = true;
    for (int c = 0x80; c < 0x100; ++c) table[size_t(c)] = true;
    for (unsigned char c : {'<', '>', '&', '"', '_'}) table[c] = true;
    return table;
}();

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

XmlOut::XmlOut(PieceDeflater& deflater, Unwritable unwritable)
    : deflater_(deflater), unwritable_(unwritable), buffer_(new char[kCapacity]) {}

void XmlOut::put(uint64_t number) {
    char digits[20];
    size_t n = 0;
    do digits[n++] = char('0' + number % 10);
    while ((number /= 10) != 0);
    if (n > kCapacity - used_) drain();
    while (n) buffer_[used_++] = digits[--n];
}

void XmlOut::putNumber(double value) {
    if (host::kValueTextSize > kCapacity - used_) drain();
    used_ += host::formatNumber(buffer_.get() + used_, value);
}

void XmlOut::drain() {
    if (used_ == 0) return;
    piece_.bytes.clear();
    piece_.crc = 0;
    piece_.size = 0;
    deflater_.deflate({buffer_.get(), used_}, piece_);
    used_ = 0;
    drained_ = true;
    sink_->take(piece_);
}

void XmlOut::flush() {
    drain();
}

void XmlOut::putLong(std::string_view text) {
    while (!text.empty()) {
        if (used_ == kCapacity) drain();
        const size_t n = std::min(text.size(), kCapacity - used_);
        std::memcpy(buffer_.get() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void XmlOut::escaped(std::string_view text, bool attribute) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char* run = at;
        while (at < end && !kSpecial[static_cast<unsigned char>(*at)]) ++at;
        put(std::string_view(run, size_t(at - run)));
        if (at < end) at = special(at, end, attribute);
    }
}

// One special byte, or the character it starts; returns what follows it.
const char* XmlOut::special(const char* at, const char* end, bool attribute) {
    const auto c = static_cast<unsigned char>(*at);
    auto unwritable = [&](uint32_t code, size_t length) {
        if (unwritable_ == Unwritable::Escape) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const char escape[] = {'_', 'x', kHex[code >> 12 & 15], kHex[code >> 8 & 15], kHex[code >> 4 & 15],
                                   kHex[code & 15], '_'};
            put(std::string_view(escape, sizeof escape));
        } else {
            put(kReplacement);
            ++replaced_;
        }
        return at + length;
    };
    switch (c) {
    case '<': put("&lt;"); return at + 1;
    case '>': put("&gt;"); return at + 1;
    case '&': put("&amp;"); return at + 1;
    case '"': put(attribute ? "&quot;" : "\""); return at + 1;
    case '\t': put(attribute ? "&#9;" : "\t"); return at + 1;
    case '\n': put(attribute ? "&#10;" : "\n"); return at + 1;
    case '\r': put("&#13;"); return at + 1; // a parser would make a plain one a line feed
    case '_':
        // "_x0041_" would read back as "A": its underscore is written escaped.
        if (unwritable_ == Unwritable::Escape && end - at >= 7 && at[1] == 'x' && isHex(at[2]) && isHex(at[3]) &&
            isHex(at[4]) && isHex(at[5]) && at[6] == '_')
            put("_x005F_");
        else
            put('_');
        return at + 1;
    default: break;
    }
    if (c < 0x20) return unwritable(c, 1);
    const std::string_view rest(at, size_t(end - at));
    const size_t n = utf8SequenceLength(rest, 0);
    if (n == 0) {
        // Not UTF-8: nothing a reader could make of it.
        put(kReplacement);
        ++replaced_;
        return at + 1;
    }
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(at[1]) == 0xBF && static_cast<unsigned char>(at[2]) >= 0xBE)
        return unwritable(static_cast<unsigned char>(at[2]) == 0xBE ? 0xFFFE : 0xFFFF, 3);
    put(rest.substr(0, n));
    return at + n;
}

} // namespace sdc::conv
