/*
 * Rewrites a cell formula for the two workbook formats, giving sheets their new names on the way.
 * Both writers cut the expression into tokens and join them again: the XLSX one changes just the
 * sheet prefixes, the ODS one also brackets references and translates separators, intersections
 * and some function names. Quoting differs between the two, so each has its own rule for when a
 * sheet name may stand bare. What the cutter does not recognise passes through as text; no input
 * is refused.
 */
#include "workbook_formulas.h"

#include <cctype>
#include <vector>

namespace sdc::conv {

namespace {

// One piece of a formula. Text takes what is written alike in both formats, such as numbers,
// operators and parentheses. Separator and Space stand apart because ODS spells them differently,
// Colon because it may join two references into a range.
struct Token {
    enum class Kind { Text, String, Reference, Function, Separator, Space, Colon } kind;
    std::string text;  // as written (a reference without its sheet; a function's name)
    std::string sheet; // a reference's sheet, unquoted; empty for its own
};

bool isAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool isNameCharacter(char c) {
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// A cell as the filter writes one: [$]LETTERS[$]DIGITS.
size_t cellLength(std::string_view s, size_t at) {
    size_t i = at;
    if (i < s.size() && s[i] == '$') ++i;
    const size_t letters = i;
    while (i < s.size() && isAlpha(s[i])) ++i;
    // More than three letters cannot be a column, so TOTAL1 is no cell from its start.
    if (i == letters || i - letters > 3) return 0;
    if (i < s.size() && s[i] == '$') ++i;
    const size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // What follows counts too: LOG10( is a function and A1B a name, so neither gives a cell. 0
    // means no cell.
    if (i == digits || (i < s.size() && (isNameCharacter(s[i]) || s[i] == '('))) return 0;
    return i - at;
}

// Cuts from left to right, trying a string, a sheet prefix or function, a cell and a number before
// falling back to one character. Neighbouring pieces of text are merged into one token.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    auto text = [&](std::string_view t) {
        if (!out.empty() && out.back().kind == Token::Kind::Text) out.back().text += t;
        else out.push_back({Token::Kind::Text, std::string(t), {}});
    };
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') { // a string, its quotes doubled inside
            size_t j = i + 1;
            while (j < s.size() && !(s[j] == '"' && (j + 1 >= s.size() || s[j + 1] != '"'))) j += s[j] == '"' ? 2 : 1;
            // The quotes stay in the token, so a '!' or an A1 inside a string is never rewritten.
            // A string without its closing quote runs to the end; i then lies past s.size(), which
            // ends the loop.
            out.push_back({Token::Kind::String, std::string(s.substr(i, std::min(j + 1, s.size()) - i)), {}});
            i = j + 1;
            continue;
        }
        std::string sheet;
        size_t at = i;
        if (c == '\'') { // 'Two words'!A1
            size_t j = i + 1;
            // Takes the quoting off, so that the name can be looked up among the renames:
            // 'It''s'!A1 gives the sheet It's.
            for (; j < s.size(); ++j) {
                if (s[j] != '\'') sheet += s[j];
                else if (j + 1 < s.size() && s[j + 1] == '\'') sheet += s[j++];
                else break;
            }
            // Without a closing apostrophe and a '!' this is no sheet prefix; at stays on the
            // apostrophe, which then goes out as text.
            if (j + 1 < s.size() && s[j + 1] == '!') at = j + 2;
            else sheet.clear();
        } else if (isAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            size_t j = i;
            while (j < s.size() && isNameCharacter(s[j])) ++j;
            // at moves to where the cell must begin, while i stays on the name until a cell is
            // found there.
            if (j < s.size() && s[j] == '!') {
                sheet.assign(s.substr(i, j - i));
                at = j + 1;
            } else if (j < s.size() && s[j] == '(' && !cellLength(s, i)) {
                out.push_back({Token::Kind::Function, std::string(s.substr(i, j - i)), {}});
                // The parenthesis is left for the next round, which adds it as text.
                i = j;
                continue;
            }
        }
        if (const size_t n = cellLength(s, at)) {
            out.push_back({Token::Kind::Reference, std::string(s.substr(at, n)), sheet});
            i = at + n;
            continue;
        }
        // The exponent is taken along with the digits; in 2E5 the E5 would otherwise be cut off as
        // a cell.
        if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) { // a number
            size_t j = i;
            while (j < s.size() && (isDigit(s[j]) || s[j] == '.')) ++j;
            if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
                ++j;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                while (j < s.size() && isDigit(s[j])) ++j;
            }
            text(s.substr(i, j - i));
            i = j;
            continue;
        }
        switch (c) {
        case ',': out.push_back({Token::Kind::Separator, ",", {}}); break;
        case ' ': out.push_back({Token::Kind::Space, " ", {}}); break;
        case ':': out.push_back({Token::Kind::Colon, ":", {}}); break;
        default: text(s.substr(i, 1));
        }
        ++i;
    }
    return out;
}

// The result refers either to the map's entry or to the argument itself, so use it while both are
// alive.
const std::string& renamed(const std::string& sheet, const SheetRenames& names) {
    auto found = names.find(sheet);
    return found == names.end() ? sheet : found->second;
}

// Names of this shape need apostrophes in XLSX, where Q1!A1 would have a cell address in the
// sheet's place. Q1 and RC match; Sheet1 does not, having five letters.
bool looksLikeCell(const std::string& name) {
    // A1 (up to three letters), or R1C1 in either case.
    size_t i = 0;
    while (i < name.size() && isAlpha(name[i])) ++i;
    if (i > 0 && i <= 3 && i < name.size()) {
        size_t j = i;
        while (j < name.size() && isDigit(name[j])) ++j;
        if (j == name.size()) return true;
    }
    if (!name.empty() && (name[0] == 'R' || name[0] == 'r')) {
        size_t j = 1;
        while (j < name.size() && isDigit(name[j])) ++j;
        if (j < name.size() && (name[j] == 'C' || name[j] == 'c')) {
            ++j;
            while (j < name.size() && isDigit(name[j])) ++j;
            if (j == name.size()) return true;
        }
    }
    return false;
}

// An ODF reference's sheet: bare where it is letters, digits and '_', else
// in apostrophes with an apostrophe inside doubled.
std::string odsSheet(const std::string& name) {
    // Unlike XLSX, a name such as Q1 may stay bare: the '$' before it and the '.' after it, as in
    // [$Q1.A1], mark it as a sheet.
    bool bare = !name.empty() && !isDigit(name[0]);
    for (char c : name) bare &= isAlpha(c) || isDigit(c) || c == '_';
    if (bare) return "$" + name;
    std::string out = "$'";
    for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Functions OpenFormula names otherwise.
std::string odsFunction(const std::string& name) {
    if (name == "LOGNORM.DIST") return "LOGNORMDIST"; // which takes the four arguments too
    if (name == "TABLE") return "MULTIPLE.OPERATIONS";
    return name;
}

} // namespace

// The name as it stands before '!': Data stays bare, Q1 becomes 'Q1' and It's becomes 'It''s'. An
// empty name is quoted as well.
std::string xlsxSheetReference(const std::string& name) {
    bool bare = !name.empty() && !isDigit(name[0]) && !looksLikeCell(name) && name != "TRUE" && name != "FALSE";
    for (char c : name) bare &= isAlpha(c) || isDigit(c) || c == '_';
    if (bare) return name;
    std::string out = "'";
    for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// With Old data renamed to Data, 'Old data'!A1+B1 becomes Data!A1+B1. A reference without a sheet
// stays without one.
std::string xlsxFormula(std::string_view expression, const SheetRenames& names) {
    if (expression.find('!') == std::string_view::npos) return std::string(expression); // no other sheet
    std::string out;
    for (const Token& t : tokens(expression)) {
        if (t.kind == Token::Kind::Reference && !t.sheet.empty())
            out += xlsxSheetReference(renamed(t.sheet, names)) + "!";
        out += t.text;
    }
    return out;
}

// SUM(Data!A1:B2,C3) becomes of:=SUM([$Data.A1:.B2];[.C3]), where of: names the OpenFormula
// syntax.
std::string odsFormula(std::string_view expression, const SheetRenames& names) {
    const std::vector<Token> list = tokens(expression);
    std::string out = "of:=";
    // A dot with no sheet before it means the formula's own sheet.
    auto reference = [&](const Token& t) {
        return (t.sheet.empty() ? std::string(".") : odsSheet(renamed(t.sheet, names)) + ".") + t.text;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const Token& t = list[i];
        switch (t.kind) {
        case Token::Kind::Reference:
            // Two corners joined by ':' are one range.
            if (i + 2 < list.size() && list[i + 1].kind == Token::Kind::Colon &&
                list[i + 2].kind == Token::Kind::Reference) {
                // The second corner names its sheet only where that differs from the first's, so
                // Data!A1:Data!B2 also ends in .B2. The names are compared as they were before
                // renaming.
                const Token& end = list[i + 2];
                out += "[" + reference(t) + ":" + (end.sheet.empty() || end.sheet == t.sheet ? "." + end.text
                                                                                          : reference(end)) + "]";
                // The colon and the second corner are used up; the loop's own step then moves past
                // the corner.
                i += 2;
            } else {
                out += "[" + reference(t) + "]";
            }
            break;
        case Token::Kind::Function: out += odsFunction(t.text); break;
        // A comma inside a string belongs to its String token and stays a comma.
        case Token::Kind::Separator: out += ';'; break;
        case Token::Kind::Space: out += '!'; break; // intersection
        // A colon that does not join two references also lands here and is kept as written.
        default: out += t.text;
        }
    }
    return out;
}

} // namespace sdc::conv
