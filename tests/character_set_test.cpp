// The 8-bit character sets of documents, decoded to UTF-8.
#include "host/values/character_set.h"
#include "iconv_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// What iconv makes of bytes in a set, U+FFFD where it stops at a byte.
std::string iconvDecode(const char* set, std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", set);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << set;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* to = out.data();
    size_t inLeft = bytes.size(), outLeft = out.size();
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) {
        std::memcpy(to, "\xEF\xBF\xBD", 3);
        to += 3;
        outLeft -= 3;
        if (errno != EILSEQ) break;
        ++in;
        --inLeft;
    }
    iconv(cd, nullptr, nullptr, &to, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Every recorded code the host decodes: the set's texts read as iconv reads
// them, whole strings for the sets whose characters span several bytes.
TEST(CharacterSet, RecordedCodesDecodeAsIconvDoes) {
    const struct {
        uint16_t code;
        const char* iconvName;
        const char* sample; // UTF-8, held by the set
    } cases[] = {
        {34, "CP1251", "Привет, мир"},     {33, "CP1250", "Zażółć gęślą jaźń"},
        {35, "CP1253", "Καλημέρα"},        {37, "CP1255", "שלום"},
        {30, "CP866", "Привет"},           {74, "KOI8-R", "Привет"},
        {42, "MAC-CENTRALEUROPE", "Łódź"}, {44, "MAC-CYRILLIC", "Привет"},
        {64, "SHIFT_JIS", "日本語のテキスト"}, {60, "CP932", "日本語のテキスト①"},
        {58, "SHIFT_JIS", "カナ"},          {69, "EUC-JP", "日本語"},
        {67, "GBK", "中文文本"},            {65, "EUC-CN", "中文"},
        {61, "CP936", "中文"},              {68, "BIG5", "中文繁體"},
        {63, "CP950", "繁體"},              {79, "EUC-KR", "한국어"},
        {62, "CP949", "한국어"},            {71, "EUC-TW", "中文"},
        {72, "ISO-2022-JP", "日本語 and ASCII"}, {73, "ISO-2022-CN", "中文"},
        {80, "ISO-2022-KR", "한국어"},      {75, "UTF-7", "a+b ümlaut"},
        {76, "UTF-8", "ü € 日本"},          {40, "CP1258", "Tiếng Việt"},
        {22, "ISO-8859-15", "€ œ"},         {78, "ISO-8859-13", "Ąč"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconvName);
        const sdc::host::RecordedCharacterSet recorded = CharacterSet::forRecordedCode(c.code);
        EXPECT_FALSE(recorded.fellBack);
        EXPECT_TRUE(recorded.caveat.empty());
        const std::string bytes = iconvEncode(c.iconvName, c.sample);
        EXPECT_EQ(recorded.set->decode(bytes), c.sample);
    }
    // Every byte of every single-byte set the documents record, as iconv
    // has it.
    for (uint16_t code = 3; code <= 83; ++code) {
        const sdc::host::RecordedCharacterSet recorded = CharacterSet::forRecordedCode(code);
        if (recorded.fellBack || !recorded.set->singleByte() || code == 10) continue;
        SCOPED_TRACE(code);
        std::string all;
        for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
        std::string iconvName = recorded.set->name();
        EXPECT_EQ(recorded.set->decode(all), iconvDecode(iconvName.c_str(), all));
    }
}

TEST(CharacterSet, RecordedCodesTheHostCannotDecodeFallBack) {
    EXPECT_EQ(CharacterSet::forRecordedCode(1).set, &CharacterSet::windows1252());
    EXPECT_EQ(CharacterSet::forRecordedCode(2).set, &CharacterSet::macRoman());
    for (uint16_t code : {0, 9, 41, 43, 45, 47, 50, 54, 66, 81, 83, 84, 999, 0xFFFF}) {
        SCOPED_TRACE(code);
        const sdc::host::RecordedCharacterSet recorded = CharacterSet::forRecordedCode(code);
        EXPECT_EQ(recorded.set, &CharacterSet::windows1252());
        EXPECT_TRUE(recorded.fellBack);
        EXPECT_FALSE(recorded.caveat.empty());
        EXPECT_FALSE(recorded.recorded.empty());
    }
    // A symbol font is read, and said to be read, in the private-use block.
    const sdc::host::RecordedCharacterSet symbols = CharacterSet::forRecordedCode(10);
    EXPECT_FALSE(symbols.fellBack);
    EXPECT_FALSE(symbols.caveat.empty());
    EXPECT_EQ(symbols.set->decode("ab 9\n\x7F\xB0\xFF"), "ab 9\n\uf07f\uf0b0\uf0ff");
}

// A byte the set does not hold, and a character cut off at the end, are
// each one U+FFFD; the bytes after them decode as they would alone.
TEST(CharacterSet, DamagedMultiByteTexts) {
    const struct {
        uint16_t code;
        const char* in;
        const char* out;
    } cases[] = {
        {64, "\x82\xA0\x82", "\u3042\ufffd"},          // Shift-JIS: a, then a lead byte alone
        {64, "\x82" "AB", "\ufffdAB"},                   // a lead byte before a byte that cannot follow it
        {64, "\xFF\x82\xA0", "\ufffd\u3042"},          // no character starts with 0xFF
        {67, "\xD6\xD0\xCE", "\u4e2d\ufffd"},          // GBK
        {76, "caf\xC3", "caf\ufffd"},                     // UTF-8, cut
        {76, "\xE6\x97\xA5\x80x", "\u65e5\ufffdx"},     // a stray continuation byte
        {79, "\xC7\xD1\xB1", "\ud55c\ufffd"},          // EUC-KR
        {11, "A\x80" "B", "A\ufffdB"},                      // US-ASCII holds no byte above 0x7F
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CharacterSet::forRecordedCode(c.code).set->decode(c.in), c.out);
    }
    // Decoding starts anew with each text: a stateful set left in another
    // mode by one text does not carry it into the next.
    const CharacterSet& jis = *CharacterSet::forRecordedCode(72).set;
    sdc::host::TextDecoder decoder(jis);
    EXPECT_EQ(decoder.decode("\x1B$B$\""), "\u3042");
    EXPECT_EQ(decoder.decode("$\""), "$\"");
}

// Only a set whose bytes 0x00 to 0x7F are ASCII lets text of those bytes
// pass undecoded.
TEST(CharacterSet, WhichSetsKeepAscii) {
    const struct {
        const char* name;
        bool singleByte, keepsAscii;
    } cases[] = {
        {"CP1251", true, true},    {"KOI8-R", true, true},       {"EBCDIC-US", true, false},
        {"GBK", false, true},      {"BIG5", false, true},         {"EUC-KR", false, true},
        {"UTF-8", false, true},    {"SHIFT_JIS", false, false}, // 0x5C is the yen sign
        {"UTF-7", false, false},   {"ISO-2022-JP", false, false}, {"UTF-16LE", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = CharacterSet::byName(c.name);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->singleByte(), c.singleByte);
        EXPECT_EQ(set->keepsAscii(), c.keepsAscii);
    }
}

TEST(CharacterSet, Names) {
    const struct {
        const char* name;
        const char* expect; // the set's name, or null for none
    } cases[] = {
        {"windows-1252", "Windows-1252"}, {"CP1252", "Windows-1252"}, {"Mac_Roman", "Mac Roman"},
        {"macintosh", "Mac Roman"},       {"latin1", "ISO-8859-1"},   {"ISO-8859-1", "ISO-8859-1"},
        {"ISO-8859-15", "ISO-8859-15"},   {"CP850", "CP850"},          {"KOI8-R", "KOI8-R"},
        {"cp1251", "cp1251"},             {"windows-1251", "windows-1251"},
        {"shift_jis", "shift_jis"},       {"shift-jis", "shift-jis"}, {"sjis", "sjis"},
        {"gbk", "gbk"},                   {"big5", "big5"},           {"utf-8", "utf-8"},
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
    EXPECT_EQ(CharacterSet::byName("sjis")->decode("\x93\xFA\x96\x7B"), "日本");
    EXPECT_EQ(CharacterSet::byName("big5")->decode("\xA4\xA4\xA4\xE5"), "中文");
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
