// The 8-bit character sets of documents, decoded to UTF-8.
#include "host/character_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iconv.h>
#include <vector>

namespace {

using sdc::host::CharacterSet;

TEST(CharacterSet, KnownBytes) {
    const struct {
        const CharacterSet& set;
        const char* in;
        const char* out;
    } cases[] = {
        {CharacterSet::windows1252(), "plain ASCII\x01", "plain ASCII\x01"},
        {CharacterSet::windows1252(), "\x80\xE4\xB0\x93\x94\x9F", "€ä°“”Ÿ"},
        {CharacterSet::windows1252(), "\x81\x8D\x8F\x90\x9D", "\u0081\u008d\u008f\u0090\u009d"},
        {CharacterSet::macRoman(), "\x80\x8A\xA7\xDB\xD2\xD3\xF0", "Ääß€“”\uf8ff"},
        {CharacterSet::macRoman(), "\xA1\xCA", "°\u00a0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.set.decode(c.in), c.out) << c.set.name();
}

TEST(CharacterSet, RecordedCodes) {
    EXPECT_EQ(&CharacterSet::forRecordedCode(1), &CharacterSet::windows1252());
    EXPECT_EQ(&CharacterSet::forRecordedCode(2), &CharacterSet::macRoman());
    for (uint16_t other : {0, 3, 99, 65535}) EXPECT_EQ(&CharacterSet::forRecordedCode(other), &CharacterSet::windows1252());
}

TEST(CharacterSet, Names) {
    const struct {
        const char* name;
        const char* expect; // the set's name, or null for none
    } cases[] = {
        {"windows-1252", "Windows-1252"}, {"CP1252", "Windows-1252"}, {"Mac_Roman", "Mac Roman"},
        {"macintosh", "Mac Roman"},       {"latin1", "ISO-8859-1"},   {"ISO-8859-1", "ISO-8859-1"},
        {"ISO-8859-15", "ISO-8859-15"},   {"CP850", "CP850"},          {"KOI8-R", "KOI8-R"},
        {"UTF-8", nullptr},               {"UTF-16", nullptr},         {"SHIFT_JIS", nullptr},
        {"no-such-set", nullptr},         {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto set = CharacterSet::byName(c.name);
        if (c.expect) {
            ASSERT_TRUE(set) << c.name;
            EXPECT_EQ(set->name(), c.expect);
        } else {
            EXPECT_FALSE(set) << c.name;
        }
    }
    EXPECT_EQ(CharacterSet::byName("ISO-8859-15")->decode("\xA4\xBD"), "€œ");
    EXPECT_EQ(CharacterSet::byName("KOI8-R")->decode("\xC1"), "а");
}

// The built-in tables agree with the C library's for every byte it defines,
// but for the two where Apple's own table differs from it (0xC6 the increment
// sign, not Greek Delta; 0xF0 the Apple logo at U+F8FF).
TEST(CharacterSet, TablesAgreeWithIconv) {
    const struct {
        const CharacterSet& set;
        const char* iconvName;
        std::vector<unsigned> apart;
    } cases[] = {{CharacterSet::windows1252(), "CP1252", {}}, {CharacterSet::macRoman(), "MACINTOSH", {0xC6, 0xF0}}};
    EXPECT_EQ(CharacterSet::macRoman().decode("\xC6\xF0"), "\u2206\uf8ff");
    for (const auto& c : cases) {
        iconv_t cd = iconv_open("UTF-8", c.iconvName);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << c.iconvName;
        for (unsigned b = 0; b < 256; ++b) {
            char in[1] = {static_cast<char>(b)};
            char out[8];
            char *inPtr = in, *outPtr = out;
            size_t inLeft = 1, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
            if (std::find(c.apart.begin(), c.apart.end(), b) != c.apart.end()) continue;
            EXPECT_EQ(c.set.decode(std::string(1, static_cast<char>(b))), std::string(out, sizeof out - outLeft))
                << c.iconvName << " byte " << b;
        }
        iconv_close(cd);
    }
}

} // namespace
