// The token array of a formula: a two-byte header, optional fields the
// header's flags announce, the tokens in the order they were typed, then the
// same tokens in evaluation order (not read here). Tokens in typed order turn
// into text one after another.
#include "calc/formula_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "calc/file_format.h"
#include "calc/formula_functions.h"

namespace sdc::calc {
namespace {

constexpr uint8_t kKnownFlags = kFormulaField1 | kFormulaField2 | kFormulaTypedOrder | kFormulaEvaluationOrder;

// Operators, written as a workbook writes them.
struct OperatorText {
    uint16_t code;
    const char* text;
};
constexpr OperatorText kOperators[] = {
    {kTokenPercent, "%"},  {kTokenAdd, "+"},         {kTokenSubtract, "-"},       {kTokenMultiply, "*"},
    {kTokenDivide, "/"},   {kTokenConcatenate, "&"}, {kTokenPower, "^"},          {kTokenEqual, "="},
    {kTokenNotEqual, "<>"}, {kTokenLess, "<"},       {kTokenGreater, ">"},        {kTokenLessOrEqual, "<="},
    {kTokenGreaterOrEqual, ">="}, {kTokenIntersection, " "}, {kTokenRange, ":"},  {kTokenNegate, "-"},
    {kTokenNegateOther, "-"},
};

struct Address {
    uint16_t column, row, sheet;
    uint8_t flags;
};

// Deepest nesting of parentheses followed.
constexpr uint32_t kMostDepth = 64;

struct Input {
    const uint8_t* p;
    const uint8_t* end;
    bool ok;
};

const uint8_t* Take(Input& in, uint32_t n) {
    if (!in.ok || uint32_t(in.end - in.p) < n) {
        in.ok = false;
        return nullptr;
    }
    const uint8_t* at = in.p;
    in.p += n;
    return at;
}
uint8_t Byte(Input& in) {
    const uint8_t* b = Take(in, 1);
    return b != nullptr ? b[0] : 0;
}
uint16_t U16(Input& in) {
    const uint8_t* b = Take(in, 2);
    return b != nullptr ? uint16_t(b[0] | b[1] << 8) : 0;
}

struct Output {
    char* text;
    uint32_t size;
    uint32_t capacity;  // room for the text and its NUL
    bool ok;
};

void Put(Output& out, const char* s, uint32_t n) {
    if (!out.ok || out.capacity - out.size <= n) {
        out.ok = false;
        return;
    }
    std::memcpy(out.text + out.size, s, n);
    out.size += n;
}
void Put(Output& out, const char* s) { Put(out, s, uint32_t(std::strlen(s))); }

// The shortest text that reads back as the same double, with a capital E.
bool PutNumber(Output& out, const uint8_t* bytes) {
    double v;
    std::memcpy(&v, bytes, 8);
    if (!std::isfinite(v)) return false;
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (error != std::errc()) return false;
    for (char* c = buffer; c != end; ++c)
        if (*c == 'e') *c = 'E';
    Put(out, buffer, uint32_t(end - buffer));
    return true;
}

// A string constant in double quotes, a quote inside doubled. A NUL cannot
// travel in the reported text.
bool PutString(Output& out, Input& in) {
    uint8_t n = Byte(in);
    const uint8_t* s = Take(in, n);
    if (s == nullptr || std::memchr(s, 0, n) != nullptr) return false;
    Put(out, "\"", 1);
    for (uint32_t i = 0; i < n; ++i) {
        if (s[i] == '"') Put(out, "\"\"", 2);
        else Put(out, reinterpret_cast<const char*>(s + i), 1);
    }
    Put(out, "\"", 1);
    return true;
}

Address ReadAddress(Input& in) {
    Address a;
    a.column = U16(in);
    a.row = U16(in);
    a.sheet = U16(in);
    a.flags = Byte(in);
    return a;
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A sheet name stands bare when it is a plain word that cannot be read as
// a cell address (letters then digits); otherwise it is quoted.
bool NeedsQuotes(const uint8_t* name, uint32_t n) {
    if (n == 0 || IsDigit(name[0])) return true;
    for (uint32_t i = 0; i < n; ++i)
        if (!IsLetter(name[i]) && !IsDigit(name[i]) && name[i] != '_') return true;
    uint32_t letters = 0;
    while (letters < n && IsLetter(name[letters])) ++letters;
    return letters > 0 && letters < n && letters <= 3;
}

// "Name!" before a reference to another sheet.
bool PutSheet(Output& out, const FormulaPlace& place, uint16_t sheet) {
    if (sheet == place.sheet) return true;
    if (sheet >= place.sheetCount || place.sheetName == nullptr) return false;
    uint32_t n = 0;
    const uint8_t* name = place.sheetName(place.context, sheet, &n);
    if (name == nullptr || std::memchr(name, 0, n) != nullptr) return false;
    bool quoted = NeedsQuotes(name, n);
    if (quoted) Put(out, "'", 1);
    for (uint32_t i = 0; i < n; ++i) {
        if (name[i] == '\'') Put(out, "''", 2);
        else Put(out, reinterpret_cast<const char*>(name + i), 1);
    }
    if (quoted) Put(out, "'", 1);
    Put(out, "!", 1);
    return true;
}

// Column letters and row number, each with '$' when absolute.
bool PutCell(Output& out, uint16_t column, bool columnRelative, uint16_t row, bool rowRelative) {
    if (column > kTokenLastColumn || row > kTokenLastRow) return false;
    char buffer[16];
    uint32_t n = 0;
    if (!columnRelative) buffer[n++] = '$';
    if (column >= 26) buffer[n++] = char('A' + column / 26 - 1);
    buffer[n++] = char('A' + column % 26);
    if (!rowRelative) buffer[n++] = '$';
    char digits[8];
    uint32_t d = 0;
    for (uint32_t v = uint32_t(row) + 1; v != 0; v /= 10) digits[d++] = char('0' + v % 10);
    while (d != 0) buffer[n++] = digits[--d];
    Put(out, buffer, n);
    return true;
}

bool PutAddress(Output& out, const FormulaPlace& place, const Address& a) {
    return PutSheet(out, place, a.sheet) &&
           PutCell(out, a.column, a.flags & kAddressColumnRelative, a.row, a.flags & kAddressRowRelative);
}

// A range on one sheet, its corners put in order as a workbook keeps them.
// A range over several sheets is not written.
bool PutRange(Output& out, const FormulaPlace& place, Address a, Address b) {
    if (a.sheet != b.sheet) return false;
    bool ac = a.flags & kAddressColumnRelative, bc = b.flags & kAddressColumnRelative;
    bool ar = a.flags & kAddressRowRelative, br = b.flags & kAddressRowRelative;
    if (a.column > b.column) {
        std::swap(a.column, b.column);
        std::swap(ac, bc);
    }
    if (a.row > b.row) {
        std::swap(a.row, b.row);
        std::swap(ar, br);
    }
    if (!PutSheet(out, place, a.sheet) || !PutCell(out, a.column, ac, a.row, ar)) return false;
    Put(out, ":", 1);
    return PutCell(out, b.column, bc, b.row, br);
}

const char* OperatorOf(uint16_t code) {
    for (const OperatorText& o : kOperators)
        if (o.code == code) return o.text;
    return nullptr;
}

// One open parenthesis: the function it belongs to (0 for none), its
// arguments so far and whether the current one has begun.
struct Parenthesis {
    uint16_t function;
    uint32_t separators;
    bool anyToken;
    uint32_t nameAt;  // where the function's name begins in the text
};

// Puts `name` in place of the function name that begins at `at` and ends
// where the parenthesis opened, moving what follows.
void Rename(Output& out, uint32_t at, uint32_t oldLength, const char* name) {
    const uint32_t newLength = uint32_t(std::strlen(name));
    const uint32_t tail = out.size - at - oldLength;
    if (!out.ok || out.capacity - (out.size - oldLength) <= newLength) {
        out.ok = false;
        return;
    }
    std::memmove(out.text + at + newLength, out.text + at + oldLength, tail);
    std::memcpy(out.text + at, name, newLength);
    out.size = out.size - oldLength + newLength;
}

// The whole expression, or false at the first thing not known.
bool Decode(Input& in, Output& out, const FormulaPlace& place) {
    uint8_t flags = Byte(in);
    Byte(in);  // 0 in Calc 3.1 and 4 files, 1 in Calc 5 files: the tokens read the same
    if ((flags & ~kKnownFlags) != 0 || (flags & kFormulaTypedOrder) == 0) return false;
    if (flags & kFormulaField1) U16(in);
    if (flags & kFormulaField2) U16(in);
    uint16_t count = U16(in);
    if (!in.ok || count == 0) return false;

    Parenthesis open[kMostDepth];
    uint32_t depth = 0;
    uint16_t pendingFunction = 0;  // a function name waits for its parenthesis
    for (uint32_t i = 0; i < count && in.ok && out.ok; ++i) {
        uint16_t code = U16(in);
        uint8_t kind = Byte(in);
        if (!in.ok) return false;
        if (pendingFunction != 0 && code != kTokenOpen) return false;
        if (depth > 0 && code != kTokenClose && code != kTokenSeparator) open[depth - 1].anyToken = true;
        if (code == kTokenPush) {
            bool ok = false;
            switch (kind) {
            case kTokenKindNumber: {
                const uint8_t* v = Take(in, 8);
                ok = v != nullptr && PutNumber(out, v);
                break;
            }
            case kTokenKindString: ok = PutString(out, in); break;
            case kTokenKindCell: {
                Address a = ReadAddress(in);
                ok = in.ok && PutAddress(out, place, a);
                break;
            }
            case kTokenKindRange: {
                Address a = ReadAddress(in);
                Address b = ReadAddress(in);
                ok = in.ok && PutRange(out, place, a, b);
                break;
            }
            default: break;
            }
            if (!ok) return false;
            continue;
        }
        if (kind != kTokenKindPlain) return false;
        Byte(in);
        if (code == kTokenOpen) {
            if (depth == kMostDepth) return false;
            const char* name = pendingFunction != 0 ? FunctionNameOf(pendingFunction) : "";
            open[depth++] = {pendingFunction, 0, false, out.size - uint32_t(std::strlen(name))};
            pendingFunction = 0;
            Put(out, "(", 1);
        } else if (code == kTokenClose) {
            if (depth == 0) return false;
            const Parenthesis& p = open[--depth];
            if (p.function != 0) {
                uint32_t given = p.anyToken || p.separators != 0 ? p.separators + 1 : 0;
                if (const char* rest = MissingArgumentsOf(p.function, given)) Put(out, rest);
                if (const char* other = NameWithArguments(p.function, given))
                    Rename(out, p.nameAt, uint32_t(std::strlen(FunctionNameOf(p.function))), other);
            }
            Put(out, ")", 1);
        } else if (code == kTokenSeparator) {
            // Only between the arguments of a function.
            if (depth == 0 || open[depth - 1].function == 0) return false;
            ++open[depth - 1].separators;
            open[depth - 1].anyToken = false;
            Put(out, ",", 1);
        } else if (const char* op = OperatorOf(code)) {
            Put(out, op);
        } else if (const char* name = FunctionNameOf(code)) {
            Put(out, name);
            pendingFunction = code;
        } else {
            return false;
        }
    }
    return in.ok && out.ok && depth == 0 && pendingFunction == 0;
}

}  // namespace

uint32_t FormulaText(const uint8_t* data, uint32_t size, const FormulaPlace& place, char* text, uint32_t capacity) {
    if (capacity == 0) return 0;
    Input in{data, data + size, data != nullptr};
    Output out{text, 0, capacity, true};
    bool known = Decode(in, out, place);
    text[known ? out.size : 0] = 0;
    return known ? out.size : 0;
}

}  // namespace sdc::calc
