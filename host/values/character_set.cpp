/*
 * Turns the text bytes of documents into UTF-8 by one of two paths. A recorded code or a name
 * leads to a CharacterSet, built either from a fixed table or by asking iconv about each of the
 * 256 byte values. When no byte needs a neighbour, the answers fill a lookup table and iconv is
 * done with; otherwise the set keeps its iconv name, and a TextDecoder opens its own descriptor
 * and converts a text at a time into a buffer it reuses. That name being empty is what tells the
 * two paths apart.
 */
#include "host/values/character_set.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace sdc::host {

namespace {


// Bytes 0x80 to 0xFF. The five bytes Windows-1252 leaves undefined keep their
// C1 code points, as browsers decode them.
constexpr uint32_t kWindows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Indexed by byte minus 0x80: byte 0xDB is entry 0x5B, the euro sign U+20AC.
constexpr uint32_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Each byte is its own code point, so 0x80 stays a C1 control here where kWindows1252 has the euro
// sign.
constexpr uint32_t kLatin1[128] = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Takes three bytes in UTF-8, EF BF BD, and so just fits an Entry.
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kSymbolFontBase = 0xF000; // the private-use block symbol fonts are mapped to

// The character-set codes documents record, with the iconv name of each set
// the host decodes. A null iconv name: no Unicode set the host can decode.
struct RecordedCode {
    // Equals the row's index in kRecordedCodes.
    uint16_t code;
    const char* words;
    const char* iconvName;
};

// The codes forRecordedCode answers from tables of the host's own, without asking iconv.
constexpr uint16_t kCodeWindows1252 = 1, kCodeMacRoman = 2, kCodeSymbolFont = 10;
// kUcs2 lies beyond kLastCode, so it has to be tested before the range check to get its own
// message.
constexpr uint16_t kLastCode = 83, kUcs2 = 0xFFFF;

// Looked up by index, not searched: row n must hold code n. Two codes may share an iconv name, as
// 58 and 64 do; each still gets its own CharacterSet.
constexpr RecordedCode kRecordedCodes[] = {
    {0, "no particular set", nullptr},
    {kCodeWindows1252, "Windows Western", "CP1252"},
    {kCodeMacRoman, "Mac Roman", "MACINTOSH"},
    {3, "DOS US", "CP437"},
    {4, "DOS International", "CP850"},
    {5, "DOS Portuguese", "CP860"},
    {6, "DOS Icelandic", "CP861"},
    {7, "DOS Canadian French", "CP863"},
    {8, "DOS Nordic", "CP865"},
    {9, "the system's set", nullptr},
    {kCodeSymbolFont, "a symbol font", nullptr},
    {11, "US-ASCII", "ASCII"},
    {12, "ISO-8859-1", "ISO-8859-1"},
    {13, "ISO-8859-2", "ISO-8859-2"},
    {14, "ISO-8859-3", "ISO-8859-3"},
    {15, "ISO-8859-4", "ISO-8859-4"},
    {16, "ISO-8859-5", "ISO-8859-5"},
    {17, "ISO-8859-6", "ISO-8859-6"},
    {18, "ISO-8859-7", "ISO-8859-7"},
    {19, "ISO-8859-8", "ISO-8859-8"},
    {20, "ISO-8859-9", "ISO-8859-9"},
    {21, "ISO-8859-14", "ISO-8859-14"},
    {22, "ISO-8859-15", "ISO-8859-15"},
    {23, "DOS Greek", "CP737"},
    {24, "DOS Baltic", "CP775"},
    {25, "DOS Central European", "CP852"},
    {26, "DOS Cyrillic", "CP855"},
    {27, "DOS Turkish", "CP857"},
    {28, "DOS Hebrew", "CP862"},
    {29, "DOS Arabic", "CP864"},
    {30, "DOS Russian", "CP866"},
    {31, "DOS Modern Greek", "CP869"},
    {32, "Thai", "CP874"},
    {33, "Windows Central European", "CP1250"},
    {34, "Windows Cyrillic", "CP1251"},
    {35, "Windows Greek", "CP1253"},
    {36, "Windows Turkish", "CP1254"},
    {37, "Windows Hebrew", "CP1255"},
    {38, "Windows Arabic", "CP1256"},
    {39, "Windows Baltic", "CP1257"},
    {40, "Windows Vietnamese", "CP1258"},
    {41, "Mac Arabic", nullptr},
    {42, "Mac Central European", "MAC-CENTRALEUROPE"},
    {43, "Mac Croatian", nullptr},
    {44, "Mac Cyrillic", "MAC-CYRILLIC"},
    {45, "Mac Devanagari", nullptr},
    {46, "Mac Farsi", nullptr},
    {47, "Mac Greek", nullptr},
    {48, "Mac Gujarati", nullptr},
    {49, "Mac Gurmukhi", nullptr},
    {50, "Mac Hebrew", nullptr},
    {51, "Mac Icelandic", "MAC-IS"},
    {52, "Mac Romanian", nullptr},
    {53, "Mac Thai", nullptr},
    {54, "Mac Turkish", nullptr},
    {55, "Mac Ukrainian", "MAC-UK"},
    {56, "Mac Chinese Simplified", "EUC-CN"},
    {57, "Mac Chinese Traditional", "BIG5"},
    {58, "Mac Japanese", "SHIFT_JIS"},
    {59, "Mac Korean", "EUC-KR"},
    {60, "Windows Japanese", "CP932"},
    {61, "Windows Chinese Simplified", "CP936"},
    {62, "Windows Korean", "CP949"},
    {63, "Windows Chinese Traditional", "CP950"},
    {64, "Shift-JIS", "SHIFT_JIS"},
    {65, "GB 2312", "EUC-CN"},
    {66, "GB/T 12345", nullptr},
    {67, "GBK", "GBK"},
    {68, "Big5", "BIG5"},
    {69, "EUC-JP", "EUC-JP"},
    {70, "EUC-CN", "EUC-CN"},
    {71, "EUC-TW", "EUC-TW"},
    {72, "ISO-2022-JP", "ISO-2022-JP"},
    {73, "ISO-2022-CN", "ISO-2022-CN"},
    {74, "KOI8-R", "KOI8-R"},
    {75, "UTF-7", "UTF-7"},
    {76, "UTF-8", "UTF-8"},
    {77, "ISO-8859-10", "ISO-8859-10"},
    {78, "ISO-8859-13", "ISO-8859-13"},
    {79, "EUC-KR", "EUC-KR"},
    {80, "ISO-2022-KR", "ISO-2022-KR"},
    {81, "JIS X 0201", nullptr},
    {82, "JIS X 0208", nullptr},
    {83, "JIS X 0212", nullptr},
};
// Checks the number of rows, which keeps the index in bounds; their order has to be kept by hand.
static_assert(std::size(kRecordedCodes) == kLastCode + 1);

// Reduces spellings to one key: "ISO_8859-1" becomes "iso88591". The cast to unsigned char is
// needed because tolower is undefined for negative values other than EOF.
std::string folded(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The caller owns the descriptor and must close it with iconv_close.
iconv_t openToUtf8(const std::string& from) {
    return iconv_open("UTF-8", from.c_str());
}
// iconv_open reports failure with this value, not with null, which leaves null free to mean "no
// descriptor" in TextDecoder.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// One byte on its own through iconv.
struct ByteAlone {
    enum Kind { Character, NotInSet, Longer } kind; // Longer: it starts, or is held for, a longer sequence
    // Meaningful only when kind is Character.
    uint32_t codePoint = 0;
};

// Converts the byte to UTF-8, then folds that UTF-8 back into a code point, so that fromIconv can
// compare it with ASCII and hand it to set().
ByteAlone convertByte(iconv_t cd, uint8_t byte) {
    // Returns the descriptor to its initial state; otherwise a shift or a pending lead byte from
    // the previous call could change what this byte means.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16];
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    // EILSEQ means the byte is invalid in the set. Any other error, such as EINVAL for a sequence
    // that has only begun, counts as Longer.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return {errno == EILSEQ ? ByteAlone::NotInSet : ByteAlone::Longer};
    const size_t n = sizeof out - outLeft;
    if (n == 1) return {ByteAlone::Character, out[0]};
    // The lead-byte test also rules out two ASCII characters, which are two bytes long as well. C3
    // A9 gives 3 << 6 | 0x29, which is U+00E9.
    if (n == 2 && (out[0] & 0xE0) == 0xC0) return {ByteAlone::Character, (out[0] & 0x1Fu) << 6 | (out[1] & 0x3Fu)};
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
    if (n == 3 && (out[0] & 0xF0) == 0xE0)
        return {ByteAlone::Character, (out[0] & 0x0Fu) << 12 | (out[1] & 0x3Fu) << 6 | (out[2] & 0x3Fu)};
    // Nothing yet (a set that waits for a combining mark), several
    // characters, or one beyond the basic plane: no table entry holds it.
    return {ByteAlone::Longer};
}

} // namespace

// An Entry has room for three bytes. A code point above U+FFFF would take four and overrun it,
// hence the replacement.
void CharacterSet::set(uint8_t byte, uint32_t codePoint) {
    std::string utf8;
    appendUtf8(utf8, codePoint > 0xFFFF ? kReplacement : codePoint);
    Entry& e = table_[byte];
    e.length = static_cast<uint8_t>(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) e.bytes[i] = utf8[i];
}

// The lower half is plain ASCII, and upper[b] belongs to byte 0x80 + b. iconvName_ stays empty,
// which makes this a single-byte set.
CharacterSet::CharacterSet(std::string name, const uint32_t (&upper)[128]) : name_(std::move(name)) {
    for (unsigned b = 0; b < 128; ++b) set(static_cast<uint8_t>(b), b);
    for (unsigned b = 0; b < 128; ++b) set(static_cast<uint8_t>(0x80 + b), upper[b]);
}

// Built on the first call and kept until the program ends, so a RecordedCharacterSet may hold a
// bare pointer to it.
const CharacterSet& CharacterSet::windows1252() {
    static const CharacterSet set("Windows-1252", kWindows1252);
    return set;
}

const CharacterSet& CharacterSet::macRoman() {
    static const CharacterSet set("Mac Roman", kMacRoman);
    return set;
}

// No Unicode set holds a symbol font's glyphs: its letters and digits read
// as ASCII, everything else as the private-use characters fonts map it to.
// Control bytes stay as they are (line breaks and tabs among them).
CharacterSet CharacterSet::symbolFont() {
    CharacterSet s;
    s.name_ = "Symbol font";
    // Punctuation below 0x7F stays as it is too; byte 0xB7, for example, becomes U+F0B7.
    for (unsigned b = 0; b < 256; ++b)
        s.set(static_cast<uint8_t>(b), b < 0x7F ? b : kSymbolFontBase + b);
    return s;
}

// A set built from iconv: a table when every byte is a character on its
// own, else decoded by iconv a text at a time.
std::optional<CharacterSet> CharacterSet::fromIconv(std::string name, std::string iconvName) {
    iconv_t cd = openToUtf8(iconvName);
    // iconv does not offer this set; the callers turn that into a fallback or an empty result.
    if (cd == kNoIconv) return std::nullopt;
    CharacterSet s;
    s.name_ = std::move(name);
    bool singleByte = true;
    // Goes through all 256 bytes even after one proves Longer, since keepsAscii_ depends on every
    // byte below 0x80.
    for (unsigned b = 0; b < 256; ++b) {
        const ByteAlone alone = convertByte(cd, static_cast<uint8_t>(b));
        // One lower byte that does not stand for itself is enough: in UTF-7 a '+' opens an encoded
        // run.
        if (b < 0x80 && !(alone.kind == ByteAlone::Character && alone.codePoint == b)) s.keepsAscii_ = false;
        // A Longer byte leaves its table entry at length zero, which does no harm because the set
        // is then decoded by iconv.
        if (alone.kind == ByteAlone::Longer) singleByte = false;
        else s.set(static_cast<uint8_t>(b), alone.kind == ByteAlone::Character ? alone.codePoint : kReplacement);
    }
    iconv_close(cd);
    // Storing the name is what makes singleByte() false. CP1251 ends up as a table; UTF-8, where
    // 0xC3 alone is incomplete, keeps its name.
    if (!singleByte) s.iconvName_ = std::move(iconvName);
    return s;
}

// The tests run from special codes to the table row, and every pointer returned is to a static
// set, so callers own nothing.
RecordedCharacterSet CharacterSet::forRecordedCode(uint16_t code) {
    if (code == kCodeWindows1252) return {&windows1252(), "Windows Western", ""};
    if (code == kCodeMacRoman) return {&macRoman(), "Mac Roman", ""};
    // Sets fellBack, which the symbol font's result leaves false although it has a caveat too.
    auto fallBack = [](std::string recorded, std::string why) {
        return RecordedCharacterSet{&windows1252(), std::move(recorded), std::move(why), true};
    };
    // Begins with a comma to follow a set's name, as in "Mac Arabic, code 41". The unknown-code
    // message drops that comma with substr(1): "a set of code 99".
    const std::string number = ", code " + std::to_string(code);
    if (code == kUcs2) return fallBack("UCS-2" + number, "which is no set of 8-bit texts");
    if (code > kLastCode) return fallBack("a set of" + number.substr(1), "which this host does not know");
    // In bounds, since codes above kLastCode have already returned.
    const RecordedCode& entry = kRecordedCodes[code];
    if (code == kCodeSymbolFont) {
        static const CharacterSet symbols = symbolFont();
        return {&symbols, entry.words,
                "no Unicode set holds a symbol font: letters and digits read as ASCII, other characters as "
                "private-use U+F07F to U+F0FF"};
    }
    if (!entry.iconvName)
        return fallBack(entry.words + number, code == 0 || code == 9 ? "which names no set" : "which this host cannot decode");

    // Each set is built once, when a document first records it.
    static std::once_flag built[kLastCode + 1];
    // A set iconv lacks stays empty here and is not tried again; later calls with that code fall
    // back at once.
    static std::optional<CharacterSet> sets[kLastCode + 1];
    // One flag for each code: threads that meet the same new code wait for a single build, while
    // different codes do not hold each other up.
    std::call_once(built[code], [&] { sets[code] = fromIconv(entry.iconvName, entry.iconvName); });
    if (!sets[code]) return fallBack(entry.words + number, std::string("which this host's iconv lacks (") + entry.iconvName + ")");
    return {&*sets[code], entry.words, ""};
}

// Built-in tables come first, so their names work whatever iconv offers. The result is a copy that
// belongs to the caller.
std::optional<CharacterSet> CharacterSet::byName(std::string_view name) {
    const std::string key = folded(name);
    if (key == "windows1252" || key == "cp1252" || key == "win1252") return windows1252();
    if (key == "macroman" || key == "macintosh" || key == "mac") return macRoman();
    if (key == "latin1" || key == "iso88591" || key == "l1") return CharacterSet("ISO-8859-1", kLatin1);
    // An empty name must not reach fromIconv, because an empty iconvName_ marks a table set.
    if (name.empty()) return std::nullopt;
    // iconv gets the name as given, not the folded key, since its own names contain hyphens.
    const std::string iconvName(name);
    return fromIconv(iconvName, iconvName);
}

// Opens and closes a descriptor on each call for a set that needs iconv; for many texts, keep one
// TextDecoder.
std::string CharacterSet::decode(std::string_view bytes) const {
    TextDecoder decoder(*this);
    return decoder.decode(bytes);
}

// Keeps a reference, so the set must outlive the decoder. A single-byte set leaves iconv_ null.
TextDecoder::TextDecoder(const CharacterSet& set) : set_(set) {
    if (set.singleByte()) return;
    iconv_t cd = openToUtf8(set.iconvName_);
    if (cd == kNoIconv) throw std::runtime_error("cannot start decoding " + set.name() + ": " + std::strerror(errno));
    iconv_ = cd;
}

TextDecoder::~TextDecoder() {
    if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

// Leaves the result in the first decoded_ bytes of scratch_, overwriting the previous text.
void TextDecoder::convert(std::string_view bytes) {
    iconv_t cd = static_cast<iconv_t>(iconv_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // every text starts in the set's initial state
    // Three UTF-8 bytes for each byte in are room enough for nearly every
    // text; the rare one that needs more grows the room.
    if (scratch_.size() < bytes.size() * 3 + 16) scratch_.resize(bytes.size() * 3 + 16);
    // iconv's signature asks for a non-const pointer, but it does not write to the input.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // An offset rather than a pointer, because resizing scratch_ may move it.
    size_t used = 0;
    // Returns 0 or errno. used advances on failure as well, since iconv keeps what it converted
    // before it stopped.
    auto convertSome = [&](char** from, size_t* fromLeft) {
        char* out = scratch_.data() + used;
        size_t outLeft = scratch_.size() - used;
        const size_t result = iconv(cd, from, fromLeft, &out, &outLeft);
        used = static_cast<size_t>(out - scratch_.data());
        return result != static_cast<size_t>(-1) ? 0 : errno;
    };
    auto replacement = [&] {
        // One doubling is enough, as scratch_ holds at least 16 bytes.
        if (scratch_.size() - used < 3) scratch_.resize(scratch_.size() * 2);
        std::memcpy(scratch_.data() + used, "\xEF\xBF\xBD", 3);
        used += 3;
    };
    while (inLeft > 0) {
        const int error = convertSome(&in, &inLeft);
        if (error == 0) break;
        if (error == E2BIG) {
            // in and used have already moved past the converted part, so the next round carries on
            // from there.
            scratch_.resize(scratch_.size() * 2);
        } else if (error == EILSEQ) {
            // Skipping a single byte lets decoding resume at once: 41 FF 42 read as UTF-8 gives
            // "A", U+FFFD, "B".
            replacement(); // one byte that starts no character of the set
            ++in;
            --inLeft;
        } else {
            // All the remaining bytes become one U+FFFD: a text ending in E2 82 in UTF-8 gets one,
            // not two.
            replacement(); // a character cut off at the end of the text
            inLeft = 0;
        }
    }
    // A character held back for a combining mark, or the way back to the
    // initial state.
    while (convertSome(nullptr, nullptr) == E2BIG) scratch_.resize(scratch_.size() * 2);
    // scratch_.size() is only the room available, so the filled length is kept separately.
    decoded_ = used;
}

} // namespace sdc::host
