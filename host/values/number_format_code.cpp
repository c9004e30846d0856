/*
 * Rewrites a number format code from left to right into workbook syntax. WorkbookFormatCode picks
 * the language's row of kLanguages, copies quoted and escaped text, hands brackets to Bracket and
 * maps separators and keyword letters. The order of its branches matters, because the earlier ones
 * take text that a later one would misread. A part that can't be mapped ends the conversion with
 * no result, so a half-converted code is never returned.
 */
#include "host/values/number_format_code.h"

#include <cctype>
#include <cstring>

namespace sdc::host {
namespace {

// The letters of a language's date and time keywords, and its separators.
struct Keywords {
    uint32_t language;
    // Upper case, since letters of the code are folded before they are compared; a weekday of 0
    // means the language has none.
    char day, month, year, hour, minute, second, weekday;
    const char* decimal;   // UTF-8
    const char* thousands; // UTF-8, between digit places
    const char* general;   // the word for the general format
};
constexpr Keywords kLanguages[] = {
    {1033, 'D', 'M', 'Y', 'H', 'M', 'S', 0, ".", ",", "General"},
    {1036, 'J', 'M', 'A', 'H', 'M', 'S', 'N', ",", "\xc2\xa0", "Standard"},
};

bool DigitPlace(char c) { return c == '0' || c == '#' || c == '?'; }

// Heeds case. Where less than the word is left, compare finds the two unequal; at must not pass
// the end.
bool StartsWith(const std::string& s, size_t at, const char* word) {
    return s.compare(at, std::strlen(word), word) == 0;
}

bool StartsWithFolded(const std::string& s, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    // at must not pass the end, or the unsigned difference wraps round.
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(s[at + i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// A colour or elapsed-time bracket: [RED] -> [Red], [HH] -> [hh].
std::optional<std::string> Bracket(const std::string& inside, const Keywords& k) {
    static const char* const kColours[] = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "White", "Yellow"};
    for (const char* c : kColours)
        if (inside.size() == std::strlen(c) && StartsWithFolded(inside, 0, c)) return std::string(c);
    // Elapsed time is one letter repeated in the same case: HH passes, Hh gives no result.
    if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string::npos) {
        const char c = char(std::toupper(static_cast<unsigned char>(inside[0])));
        if (c == k.hour) return std::string(inside.size(), 'h');
        if (c == k.minute) return std::string(inside.size(), 'm');
        if (c == k.second) return std::string(inside.size(), 's');
    }
    if (!inside.empty() && inside[0] == '$') return inside;
    return std::nullopt;
}

} // namespace

std::optional<std::string> WorkbookFormatCode(const std::string& code, uint32_t language) {
    const Keywords* k = nullptr;
    for (const Keywords& l : kLanguages)
        if (l.language == language) k = &l;
    if (k == nullptr || code.empty()) return std::nullopt;
    std::string out;
    const size_t n = code.size();
    for (size_t i = 0; i < n;) {
        const char c = code[i];
        const char up = char(std::toupper(static_cast<unsigned char>(c)));
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string::npos) return std::nullopt;
            out.append(code, i, close + 1 - i);
            i = close + 1;
        } else if (c == '\\') {
            // The character it escapes, whole: a sign beyond ASCII takes
            // several bytes.
            if (i + 1 >= n) return std::nullopt;
            size_t end = i + 2;
            while (end < n && (static_cast<unsigned char>(code[end]) & 0xC0) == 0x80) ++end;
            out.append(code, i, end - i);
            i = end;
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string::npos) return std::nullopt;
            auto b = Bracket(code.substr(i + 1, close - i - 1), *k);
            if (!b) return std::nullopt;
            out += '[' + *b + ']';
            i = close + 1;
        } else if (StartsWith(code, i, k->general)) {
            // Comes before the letters, or the S of the French "Standard" would be read as
            // seconds.
            out += "General";
            i += std::strlen(k->general);
        } else if (StartsWith(code, i, k->thousands) && !out.empty() && DigitPlace(out.back()) &&
                   i + std::strlen(k->thousands) < n && DigitPlace(code[i + std::strlen(k->thousands)])) {
            // A group sign needs a digit place on both sides, as in "#,##0". The comma of an
            // English "0," has none after it, so it falls to the last branch and is copied as it
            // is.
            out += ',';
            i += std::strlen(k->thousands);
        } else if (StartsWith(code, i, k->decimal)) {
            // The French "0,00" becomes "0.00" here.
            out += '.';
            i += std::strlen(k->decimal);
        } else if (StartsWithFolded(code, i, "AM/PM") || StartsWithFolded(code, i, "A/P")) {
            // Tested before the letters because A is the French year. The marker keeps its case.
            const size_t w = StartsWithFolded(code, i, "AM/PM") ? 5 : 3;
            out.append(code, i, w);
            i += w;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t run = 1;
            while (i + run < n && code[i + run] == c) ++run;
            // Months and minutes share M in both languages and m in the result, so this one test
            // serves both. The French weekday letter gains one: NN becomes ddd, NNN becomes dddd.
            // For an exponent only the E is written here; its sign is copied on the next turn.
            if (up == k->day) out.append(run, 'd');
            else if (up == k->month) out.append(run, 'm');
            else if (up == k->year) out.append(run, 'y');
            else if (up == k->hour) out.append(run, 'h');
            else if (up == k->second) out.append(run, 's');
            else if (k->weekday != 0 && up == k->weekday && (run == 2 || run == 3)) out.append(run + 1, 'd');
            else if (up == 'E' && run == 1 && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) out += 'E';
            else return std::nullopt;
            i += run;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            // A character beyond ASCII (a currency sign) as quoted text.
            size_t run = 1;
            while (i + run < n && static_cast<unsigned char>(code[i + run]) >= 0x80) ++run;
            out += '"' + code.substr(i, run) + '"';
            i += run;
        } else {
            // Digit places, signs, spaces and the ';' between sub-formats mean the same in both
            // syntaxes.
            out += c;
            ++i;
        }
    }
    // A trailing space of a fraction is padding, not text; an escaped one is text.
    while (!out.empty() && out.back() == ' ' && !(out.size() >= 2 && out[out.size() - 2] == '\\')) out.pop_back();
    return out;
}

} // namespace sdc::host
