// Token arrays of formulas, built token by token, for tests of the reader
// of formulas and of the cells that carry them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sdc::test::formula_tokens {

using Bytes = std::vector<uint8_t>;
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Tokens in typed order.
inline Bytes Op(uint16_t code) { return {uint8_t(code), uint8_t(code >> 8), 0, 0}; }
inline Bytes Num(double v) {
    Bytes b = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(&b[3], &v, 8);
    return b;
}
inline Bytes Str(const std::string& s) {
    Bytes b(4 + s.size());
    b[2] = 2;
    b[3] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 4);
    return b;
}
inline Bytes Address(uint16_t column, uint16_t row, uint16_t sheet, uint8_t flags) {
    Bytes b;
    Append(b, U16(column));
    Append(b, U16(row));
    Append(b, U16(sheet));
    b.push_back(flags);
    return b;
}
inline Bytes Cell(uint16_t column, uint16_t row, uint8_t flags = 0x15, uint16_t sheet = 0) {
    Bytes b = {0, 0, 3};
    Append(b, Address(column, row, sheet, flags));
    return b;
}
inline Bytes Range(Bytes from, Bytes to) {
    Bytes b = {0, 0, 4};
    Append(b, from);
    Append(b, to);
    return b;
}
constexpr uint16_t kOpen = 0x07, kClose = 0x08, kSep = 0x09;

// A whole token array: header (flags, version), the tokens, and an
// evaluation-order part of one entry that the decoder passes over.
inline Bytes Formula(const std::vector<Bytes>& tokens, uint8_t version = 1, Bytes header = {0xC0}) {
    Bytes b = header;
    b.insert(b.begin() + 1, version);
    Append(b, U16(uint16_t(tokens.size())));
    for (const Bytes& t : tokens) Append(b, t);
    Append(b, {1, 0, 0});
    return b;
}

}  // namespace sdc::test::formula_tokens
