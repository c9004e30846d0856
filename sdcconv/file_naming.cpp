/*
 * Turns sheet names of any bytes into names that files and workbooks accept. Both paths first
 * split the text with codePoints(), so a replacement or a cut falls between characters and never
 * inside one. safeFileComponent() only cleans a name; making it unique is the separate step of
 * NameRegistry::claim(). WorkbookSheetNames::make() does both, because a suffix has to fit within
 * the length limit. Uniqueness rests on caseFoldKey(), under which names differing only in case
 * collide.
 */
#include "file_naming.h"

#include <algorithm>
#include <vector>

namespace sdc::conv {

namespace {

// The UTF-8 sequences of a text, one code point each; a byte that starts no
// valid sequence stands alone.
std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        // A bad byte has length 0; taking it as 1 keeps the loop moving. "a", FF, "b" gives three
        // pieces, the middle one a lone byte that isControl() then reports.
        const size_t n = std::max<size_t>(1, utf8SequenceLength(text, i));
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool isControl(std::string_view cp) {
    const auto c = static_cast<unsigned char>(cp[0]);
    if (cp.size() == 1 && c >= 0x80) return true; // not UTF-8: nothing to keep
    if (cp.size() == 1) return c < 0x20 || c == 0x7F;
    // C1 controls, U+0080 to U+009F: C2 80 to C2 9F
    return cp.size() == 2 && c == 0xC2 && static_cast<unsigned char>(cp[1]) < 0xA0;
}

std::string trimmedEnd(std::string s, std::string_view characters) {
    while (!s.empty() && characters.find(s.back()) != std::string_view::npos) s.pop_back();
    return s;
}

} // namespace

size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 upwards
    // would pass U+10FFFF: all give 0. text[at] must exist, so at has to be below text.size().
    const size_t n = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || at + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    // For a single byte at the end of the text this falls back to the lead itself, which keeps the
    // read in range; the checks below concern only longer sequences.
    const auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
    // No overlong three- or four-byte forms, no surrogates, nothing past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return n;
}

// Replaces what is refused, cuts, then trims. "a..b" becomes "a._b", since the second dot follows
// one already kept. The fallback is returned as given, so the caller must pass a usable name.
std::string safeFileComponent(std::string_view name, std::string_view fallback) {
    constexpr size_t kMaxBytes = 120;
    std::string out;
    for (std::string_view cp : codePoints(name)) {
        std::string_view piece = cp;
        if (isControl(cp) || (cp.size() == 1 && std::string_view("/\\<>:\"|?*").find(cp[0]) != std::string_view::npos))
            piece = "_";
        else if (cp == "." && (out.empty() || out.back() == '.'))
            piece = "_"; // no hidden file, no ".."
        // The limit counts bytes but stops before a whole code point: with 119 bytes in out, a
        // two-byte letter ends the name at 119.
        if (out.size() + piece.size() > kMaxBytes) break;
        out += piece;
    }
    // Trimming comes after the cut, which may itself have left a dot or blank at the end.
    out = trimmedEnd(std::move(out), ". ");
    size_t start = out.find_first_not_of(' ');
    out = start == std::string::npos ? std::string() : out.substr(start);
    if (out.empty()) return std::string(fallback);
    return out;
}

std::string caseFoldKey(std::string_view utf8) {
    std::string key;
    key.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < utf8.size()) {
            // U+00C0 to U+00DE but U+00D7: C3 80 to C3 9E, lower case 0x20 above
            const auto d = static_cast<unsigned char>(utf8[i + 1]);
            key += static_cast<char>(c);
            // É, C3 89, becomes C3 A9. The multiplication sign, C3 97, and ß, C3 9F, stay as they
            // are, so the key is as long as the name.
            key += static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            ++i;
        } else {
            key += static_cast<char>(c);
        }
    }
    return key;
}

std::string NameRegistry::claim(const std::string& stem, const std::string& extension) {
    // Held through the whole claim, so two threads asking for the same name cannot both find it
    // free. After "data.csv", a claim of "Data" gives "Data-2.csv".
    std::lock_guard lock(mutex_);
    return names_.claim(stem + "." + extension,
                        [&](unsigned n) { return stem + "-" + std::to_string(n) + "." + extension; });
}

std::string WorkbookSheetNames::make(std::string_view name, uint32_t number) {
    // The ODS value stands for no limit, yet stays large enough for the suffix length to be
    // subtracted from it below.
    const size_t kMaxCharacters = format_ == Format::Xlsx ? 31 : SIZE_MAX / 2;
    std::vector<std::string> characters;
    for (std::string_view cp : codePoints(name)) {
        if (isControl(cp) || (cp.size() == 1 && std::string_view("[]:*?/\\").find(cp[0]) != std::string_view::npos))
            characters.emplace_back("_");
        else
            characters.emplace_back(cp);
    }
    const auto first = std::find_if(characters.begin(), characters.end(), [](const std::string& c) { return c != "'"; });
    characters.erase(characters.begin(), first);
    while (!characters.empty() && characters.back() == "'") characters.pop_back();
    auto joined = [&](size_t limit) {
        std::string s;
        for (size_t i = 0; i < characters.size() && i < limit; ++i) s += characters[i];
        // Cutting may leave an apostrophe at the end.
        while (!s.empty() && s.back() == '\'') s.pop_back();
        return s;
    };
    std::string base = joined(kMaxCharacters);
    // A name of blanks alone counts as having nothing left, as does an empty one.
    if (base.find_first_not_of(' ') == std::string::npos) base = "Sheet" + std::to_string(number);
    // Done before the claim, so that the changed name is the one checked for uniqueness.
    // caseFoldKey() makes "HISTORY" match too.
    if (format_ == Format::Xlsx && caseFoldKey(base) == "history") base += "_";
    return names_.claim(base, [&](unsigned n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Cut again from the characters, not from base, to leave room for the suffix. A second
        // name of 40 letters keeps 27 and gets " (2)", 31 in all. The suffix is ASCII, so its
        // bytes equal its characters.
        std::string cut = joined(kMaxCharacters - suffix.size());
        if (cut.empty()) cut = "Sheet" + std::to_string(number);
        return cut + suffix;
    });
}

} // namespace sdc::conv
