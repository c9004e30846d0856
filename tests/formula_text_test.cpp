// The expression behind a formula's cached result, from its token bytes
// alone: every kind of token, references at the corners, every known
// function, and the arrays that must come out unknown.
#include "calc/file_format.h"
#include "calc/formula_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calc/formula_functions.h"
#include "sdc/fixtures/formula_tokens.h"

namespace {

using namespace sdc::fixtures::tokens;
using namespace sdc::calc;  // the token codes
using sdc::calc::FormulaPlace;
using sdc::calc::FormulaText;

// Stands in for the document's sheet names, in the callback form that FormulaPlace takes. The
// name's length goes out through the pointer and is written only when there is a name; a sheet
// past the list gives null.
const uint8_t* SheetNames(const void*, uint16_t sheet, uint32_t* length) {
    // The names cover the quoting rules: plain words, a space, a name that reads as a cell, an
    // apostrophe, letters with digits and a leading underscore.
    static const char* const kNames[] = {"Font", "Number Format", "Fill", "A1", "It's", "Tabelle1", "_x"};
    if (sheet >= std::size(kNames)) return nullptr;
    *length = uint32_t(std::strlen(kNames[sheet]));
    return reinterpret_cast<const uint8_t*>(kNames[sheet]);
}
// The formula stands on sheet 0 of 8. Seven names for eight sheets separate two failures: sheet 7
// is inside the count but has no name, while sheet 8 is past the document.
constexpr FormulaPlace kPlace = {0, 8, &SheetNames, nullptr};  // sheet 7 has no name

// Turns a token array into its text, or into an empty string when the expression is unknown.
// Comparing the returned length with strlen on each call checks that the buffer is terminated
// there and has no NUL within the text.
std::string Text(const Bytes& b, const FormulaPlace& place = kPlace) {
    char text[sdc::calc::kFormulaTextCapacity];
    uint32_t n = FormulaText(b.data(), uint32_t(b.size()), place, text, sizeof text);
    EXPECT_EQ(n, std::strlen(text));
    return std::string(text, n);
}

struct Case {
    const char* what;
    Bytes tokens;
    const char* text;  // "" = unknown
};

TEST(FormulaText, TokensBecomeTheirText) {
    // Besides plain translation the rows fix how left-out arguments are filled in: ROUND(1.26)
    // gains ",0" and IF(1) gains ",TRUE()", while arguments that are present stay. The count
    // belongs to the call being closed, so in LOGNORMDIST(ABS(1)) the inner call does not disturb
    // the outer one, which still gets ",0,1". With four arguments LOGNORMDIST is written under
    // another name, and that name stands before the arguments whose number decides it.
    const Case cases[] = {
        {"number", Formula({Num(1)}), "1"},
        {"sum of numbers", Formula({Num(1), Op(kTokenAdd), Num(2)}), "1+2"},
        {"decimals, shortest form", Formula({Num(0.1), Op(kTokenAdd), Num(-2.5)}), "0.1+-2.5"},
        {"third, every digit kept", Formula({Num(1.0 / 3)}), "0.3333333333333333"},
        {"exponent", Formula({Num(1e300), Op(kTokenMultiply), Num(1e-7)}), "1E+300*1E-07"},
        {"large integer", Formula({Num(123456789012.0)}), "123456789012"},
        {"every binary operator",
         Formula({Num(1), Op(kTokenSubtract), Num(2), Op(kTokenMultiply), Num(3), Op(kTokenDivide), Num(4), Op(kTokenConcatenate), Num(5), Op(kTokenPower), Num(6)}),
         "1-2*3/4&5^6"},
        {"comparisons",
         Formula({Num(1), Op(kTokenEqual), Num(2), Op(kTokenNotEqual), Num(3), Op(kTokenLess), Num(4), Op(kTokenGreater), Num(5), Op(kTokenLessOrEqual), Num(6),
                  Op(kTokenGreaterOrEqual), Num(7)}),
         "1=2<>3<4>5<=6>=7"},
        {"percent and negation", Formula({Op(kTokenNegate), Num(5), Op(kTokenPercent), Op(kTokenAdd), Op(kTokenNegateOther), Num(1)}), "-5%+-1"},
        {"parentheses kept as typed", Formula({Op(kTokenOpen), Op(kTokenOpen), Num(1), Op(kTokenClose), Op(kTokenClose)}), "((1))"},
        {"string", Formula({Str("abc")}), "\"abc\""},
        {"empty string", Formula({Str("")}), "\"\""},
        {"quote doubled", Formula({Str("a\"b")}), "\"a\"\"b\""},
        {"8-bit string bytes as they are", Formula({Str("\xE9\xFC")}), "\"\xE9\xFC\""},
        {"TRUE()", Formula({Op(0x30), Op(kTokenOpen), Op(kTokenClose)}), "TRUE()"},
        {"FALSE()", Formula({Op(0x31), Op(kTokenOpen), Op(kTokenClose)}), "FALSE()"},
        {"function, fixed arguments", Formula({Num(0.1), Op(kTokenAdd), Op(0x5a), Op(kTokenOpen), Num(3), Op(kTokenClose)}),
         "0.1+ABS(3)"},
        {"function, any number of arguments",
         Formula({Op(0xe0), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(2), Op(kTokenSeparator), Cell(0, 0), Op(kTokenClose)}), "SUM(1,2,A1)"},
        {"nested functions",
         Formula({Op(0xdf), Op(kTokenOpen), Op(0x5a), Op(kTokenOpen), Num(-1), Op(kTokenClose), Op(kTokenSeparator), Op(0x2e), Op(kTokenOpen),
                  Op(kTokenClose), Op(kTokenClose)}),
         "MAX(ABS(-1),PI())"},
        {"condition", Formula({Op(kTokenIf), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(2), Op(kTokenSeparator), Num(3), Op(kTokenClose)}),
         "IF(1,2,3)"},
        {"condition in a Calc 4 document",
         Formula({Op(kTokenIf), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(2), Op(kTokenSeparator), Num(3), Op(kTokenClose)}, 0), "IF(1,2,3)"},
        {"left-out arguments added", Formula({Op(kFunctionRound), Op(kTokenOpen), Num(1.26), Op(kTokenClose)}), "ROUND(1.26,0)"},
        {"given arguments kept", Formula({Op(kFunctionRound), Op(kTokenOpen), Num(1.26), Op(kTokenSeparator), Num(1), Op(kTokenClose)}),
         "ROUND(1.26,1)"},
        {"left-out arguments, inner call",
         Formula({Op(kFunctionLogNormDist), Op(kTokenOpen), Op(0x5a), Op(kTokenOpen), Num(1), Op(kTokenClose), Op(kTokenClose)}),
         "LOGNORMDIST(ABS(1),0,1)"},
        {"LOGNORMDIST defaults", Formula({Op(kFunctionLogNormDist), Op(kTokenOpen), Num(1), Op(kTokenClose)}), "LOGNORMDIST(1,0,1)"},
        {"IF default", Formula({Op(kTokenIf), Op(kTokenOpen), Num(1), Op(kTokenClose)}), "IF(1,TRUE())"},
        {"the cumulative flag", Formula({Op(kFunctionNormDist), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(0), Op(kTokenSeparator), Num(1), Op(kTokenClose)}),
         "NORMDIST(1,0,1,1)"},
        {"another name with four arguments",
         Formula({Num(2), Op(kTokenMultiply), Op(kFunctionLogNormDist), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(0), Op(kTokenSeparator), Num(1), Op(kTokenSeparator),
                  Op(0x5a), Op(kTokenOpen), Num(1), Op(kTokenClose), Op(kTokenClose), Op(kTokenAdd), Num(3)}),
         "2*_xlfn.LOGNORM.DIST(1,0,1,ABS(1))+3"},
        {"intersection", Formula({Range(Address(0, 0, 0, 0x15), Address(1, 1, 0, 0x15)), Op(kTokenIntersection),
                                  Range(Address(1, 0, 0, 0x15), Address(2, 2, 0, 0x15))}),
         "A1:B2 B1:C3"},
        {"range operator", Formula({Cell(0, 0), Op(kTokenRange), Cell(1, 1)}), "A1:B2"},
        {"Calc 4 header", Formula({Num(1)}, 0), "1"},
        {"header with both fields", Formula({Num(7)}, 1, {0xF0, 1, 0, 2, 0}), "7"},
        {"typed order alone", Bytes{0x40, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x1C, 0x40}, "7"},
        {"typed order missing", Bytes{0x80, 1, 1, 0, 0}, ""},
        {"unknown header flag", Formula({Num(7)}, 1, {0xC8}), ""},
        {"no tokens", Formula({}), ""},
    };
    // EXPECT goes on after a failure, so one run reports each row that is wrong, by its
    // description.
    for (const Case& c : cases) EXPECT_EQ(Text(c.tokens), c.text) << c.what;
}

TEST(FormulaText, ReferencesAtEveryCornerAndOnOtherSheets) {
    // Columns and rows count from 0, so column 25 is Z, 26 is AA, 255 is IV, and row 31999 is
    // written as 32000. In the flags 0x01 makes the column relative and 0x04 the row; a part
    // without its bit gets a "$". When range corners are swapped the marks travel with them: D$5
    // and $B3 become $B3:D$5. A range whose corners lie on two sheets is unknown.
    const Case cases[] = {
        {"relative A1", Formula({Cell(0, 0, 0x15)}), "A1"},
        {"absolute A1", Formula({Cell(0, 0, 0x00)}), "$A$1"},
        {"column relative", Formula({Cell(1, 2, 0x01)}), "B$3"},
        {"row relative", Formula({Cell(1, 2, 0x04)}), "$B3"},
        {"Z and AA", Formula({Cell(25, 0), Op(kTokenAdd), Cell(26, 0)}), "Z1+AA1"},
        {"IV8192", Formula({Cell(255, 8191)}), "IV8192"},
        {"IV32000 absolute", Formula({Cell(255, 31999, 0)}), "$IV$32000"},
        {"past the last column", Formula({Cell(256, 0)}), ""},
        {"past the last row", Formula({Cell(0, 32000)}), ""},
        {"other bits not read", Formula({Cell(1, 2, 0x3F)}), "B3"},
        {"range", Formula({Range(Address(0, 0, 0, 0x15), Address(255, 31999, 0, 0))}), "A1:$IV$32000"},
        {"range corners put in order", Formula({Range(Address(3, 4, 0, 0x01), Address(1, 2, 0, 0x04))}),
         "$B3:D$5"},
        {"other sheet", Formula({Cell(1, 2, 0x00, 2)}), "Fill!$B$3"},
        {"other sheet, relative", Formula({Cell(1, 2, 0x15, 1)}), "'Number Format'!B3"},
        {"name that reads as a cell", Formula({Cell(0, 0, 0x15, 3)}), "'A1'!A1"},
        {"quote in a name doubled", Formula({Cell(0, 0, 0x15, 4)}), "'It''s'!A1"},
        {"word and digits", Formula({Cell(0, 0, 0x15, 5)}), "Tabelle1!A1"},
        {"underscore", Formula({Cell(0, 0, 0x15, 6)}), "_x!A1"},
        {"range on another sheet", Formula({Range(Address(0, 0, 2, 0), Address(1, 1, 2, 0))}), "Fill!$A$1:$B$2"},
        {"range over sheets", Formula({Range(Address(0, 0, 1, 0), Address(1, 1, 2, 0))}), ""},
        {"sheet past the document", Formula({Cell(0, 0, 0x15, 8)}), ""},
        {"sheet without a name", Formula({Cell(0, 0, 0x15, 7)}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.tokens), c.text) << c.what;

    // Seen from sheet 2, sheet 0 needs its name and sheet 2 none.
    const FormulaPlace fromFill = {2, 8, &SheetNames, nullptr};
    EXPECT_EQ(Text(Formula({Cell(0, 0, 0x15, 0), Op(kTokenAdd), Cell(0, 0, 0x15, 2)}), fromFill), "Font!A1+A1");
}

// Goes through the function table by index and writes each function with the single argument 1,
// whatever number of arguments it really takes.
TEST(FormulaText, EveryKnownFunctionByName) {
    for (uint32_t i = 0; i < sdc::calc::KnownFunctionCount(); ++i) {
        uint16_t number = sdc::calc::KnownFunctionAt(i);
        std::string name = sdc::calc::FunctionNameOf(number);
        // The text to append after one given argument, or null when nothing is to be added. For
        // ROUND it is ",0", so the expected result is ROUND(1,0).
        const char* rest = sdc::calc::MissingArgumentsOf(number, 1);
        // The name comes from the lookup itself, so the loop shows that the written text agrees
        // with the table. The pinned pairs further down tie numbers to fixed names.
        std::string expected = name + "(1" + (rest != nullptr ? rest : "") + ")";
        // On failure the function number is printed in hexadecimal, the form in which the token
        // codes are written here.
        EXPECT_EQ(Text(Formula({Op(number), Op(kTokenOpen), Num(1), Op(kTokenClose)})), expected) << std::hex << number;
    }
    // A few numbers checked against their names, so the table cannot shift.
    const std::pair<uint16_t, const char*> pinned[] = {
        {0x21, "AND"},   {0x30, "TRUE"},   {0x3f, "SIN"},  {0x5a, "ABS"},          {0xde, "MIN"},
        {0xe0, "SUM"},   {0x11e, "VLOOKUP"}, {0x130, "CONCATENATE"}, {0x182, "CELL"},
    };
    for (auto [number, name] : pinned) EXPECT_STREQ(sdc::calc::FunctionNameOf(number), name);
}

TEST(FormulaText, WhatIsNotKnownIsUnknownWhole) {
    // One token that cannot be written discards the whole expression, even after good text: 1+
    // followed by 0x1e0 gives nothing, not "1+". Parentheses must balance, and a separator needs a
    // function call around it, not just an open parenthesis. NaN and infinity have no spelling as
    // a number. The string with a NUL is built with its length, since the literal alone would end
    // at the NUL and leave just "a".
    const Case cases[] = {
        {"unknown function number", Formula({Op(0x84), Op(kTokenOpen), Op(kTokenClose)}), ""},
        {"unknown number after known text", Formula({Num(1), Op(kTokenAdd), Op(0x1e0)}), ""},
        {"function without its parenthesis", Formula({Op(0x2e)}), ""},
        {"unknown push kind", Formula({Bytes{0, 0, 5, 1, 0, 0, 0, 0, 0, 0, 0}}), ""},
        {"operator of another kind", Formula({Bytes{0x15, 0, 1, 0}}), ""},
        {"unbalanced open", Formula({Op(kTokenOpen), Num(1)}), ""},
        {"unbalanced close", Formula({Num(1), Op(kTokenClose)}), ""},
        {"separator outside a call", Formula({Op(kTokenOpen), Num(1), Op(kTokenSeparator), Num(2), Op(kTokenClose)}), ""},
        {"not a number", Formula({Num(__builtin_nan(""))}), ""},
        {"infinity", Formula({Num(__builtin_inf())}), ""},
        {"NUL in a string", Formula({Str(std::string("a\0b", 3))}), ""},
        {"union", Formula({Cell(0, 0), Op(0x24), Cell(1, 1)}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.tokens), c.text) << c.what;
}

TEST(FormulaText, ArraysCutShortOrLongerThanTheirTokens) {
    Bytes whole = Formula({Op(0xe0), Op(kTokenOpen), Num(1), Op(kTokenSeparator), Str("ab"), Op(kTokenSeparator), Cell(0, 0), Op(kTokenClose)});
    // Fatal on purpose: if the complete array gave no text either, the empty results of the cuts
    // below would prove nothing.
    ASSERT_EQ(Text(whole), "SUM(1,\"ab\",A1)");
    // Cut anywhere inside the tokens: unknown, never a shorter formula.
    const size_t tokensEnd = whole.size() - 3;
    // Starts at 0, so an empty array and arrays that end inside the header are tried as well as
    // cuts within a token.
    for (size_t n = 0; n < tokensEnd; ++n) {
        Bytes cut(whole.begin(), whole.begin() + long(n));
        EXPECT_EQ(Text(cut), "") << n;
    }
    // What follows the tokens is not read: the evaluation order cut or extended.
    Bytes longer = whole;
    // The extra bytes are no valid tokens. The text stays the same because reading stops after the
    // counted tokens and not at the end of the array.
    longer.insert(longer.end(), 20, 0xEE);
    EXPECT_EQ(Text(longer), "SUM(1,\"ab\",A1)");
    // The opposite case: with the evaluation order gone completely the tokens are still whole, so
    // the text is still known.
    Bytes noTail(whole.begin(), whole.begin() + long(tokensEnd));
    EXPECT_EQ(Text(noTail), "SUM(1,\"ab\",A1)");
    // A count larger than the tokens there are.
    Bytes counted = whole;
    // Raises the token count from the 8 that are there to 40. Reading must stop at the end of the
    // array and give up, though the tokens before that point make a complete formula.
    counted[2] = 40;
    EXPECT_EQ(Text(counted), "");
}

TEST(FormulaText, TextThatDoesNotFitIsUnknown) {
    // Thirty numbers of nine characters joined by 29 plus signs make 299 characters, far more than
    // the 64-byte buffer below can take.
    std::vector<Bytes> tokens;
    for (int i = 0; i < 30; ++i) {
        if (i) tokens.push_back(Op(kTokenAdd));
        tokens.push_back(Num(123456.75));
    }
    Bytes b = Formula(tokens);
    char text[64];
    // Filled with a visible character so that the check of text[0] shows a terminator written on
    // failure. A caller that ignores the returned 0 then sees an empty string and not half an
    // expression.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(FormulaText(b.data(), uint32_t(b.size()), kPlace, text, sizeof text), 0u);
    EXPECT_EQ(text[0], 0);
    char big[sdc::calc::kFormulaTextCapacity];
    // The same tokens succeed with a larger buffer, which shows that the refusal above came from
    // the size and not from the expression.
    EXPECT_GT(FormulaText(b.data(), uint32_t(b.size()), kPlace, big, sizeof big), 64u);
}

// The token arrays of the formulas in the real samples, as their files hold
// them after the cached result.
TEST(FormulaText, FormulasOfTheSamples) {
    // Other rows build their arrays with the fixture helpers, which could share a wrong idea of
    // the format with the reader. These literal bytes check the reader without the helpers. The
    // last row expects no text, so an array from a real document can be unknown too.
    const Case cases[] = {
        {"Calc 3.1 =A1 in A2", Bytes{0xd0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x15, 0x01, 0x00, 0x00},
         "A1"},
        {"Calc 3.1 =C1 in C2", Bytes{0xd0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x15, 0x01, 0x00, 0x00},
         "C1"},
        {"Calc 3.1 =1+2", Bytes{0xc0, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0,
                                0x3f, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x40, 0x03, 0x00, 0x00, 0x02, 0x01},
         "1+2"},
        {"Calc 3.1 =0.1+abs(3)",
         Bytes{0xc0, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f,
               0x15, 0x00, 0x00, 0x00, 0x5a, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
               0x04, 0x02, 0x01},
         "0.1+ABS(3)"},
        {"Calc 4 =TRUE()", Bytes{0xc0, 0x00, 0x03, 0x00, 0x30, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00,
                                 0x00, 0x00, 0x01, 0x00, 0x00},
         "TRUE()"},
        {"Calc 5 =1", Bytes{0xc0, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f,
                            0x01, 0x00, 0x00},
         "1"},
        {"Calc 5 ={#N/A} kept as text", Bytes{0x60, 0x01, 0x0d, 0x02, 0x01, 0x00, 0x0b, 0x00, 0x02, 0x06, 0x7b, 0x23,
                                             0x4e, 0x2f, 0x41, 0x7d},
         ""},
    };
    // Goes through the same Text helper as the built arrays, with the formula standing on sheet 0,
    // so references to that sheet come out without a sheet name.
    for (const Case& c : cases) EXPECT_EQ(Text(c.tokens), c.text) << c.what;
}

}  // namespace
