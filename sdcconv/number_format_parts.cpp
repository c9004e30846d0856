#include "number_format_parts.h"

#include "file_naming.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sdc::conv {

namespace {

using Kind = FormatPart::Kind;

FormatPart part(Kind kind, std::string text = {}) {
    FormatPart p;
    p.kind = kind;
    p.text = std::move(text);
    return p;
}

bool isPlace(char c) {
    return c == '0' || c == '#' || c == '?';
}

char lower(char c) {
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithFolded(const std::string& s, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(s[at + i]) != lower(word[i])) return false;
    return true;
}

bool isDateKind(Kind k) {
    return k == Kind::Day || k == Kind::DayName || k == Kind::Month || k == Kind::MonthName || k == Kind::Year;
}

bool isTimeKind(Kind k) {
    return k == Kind::Hours || k == Kind::Minutes || k == Kind::Seconds || k == Kind::AmPm;
}

class Reader {
public:
    explicit Reader(const std::string& code) : code_(code) { out_.sections.emplace_back(); }

    NumberFormatParts read() {
        while (at_ < code_.size()) step();
        for (FormatSection& s : out_.sections) settleMinutes(s);
        for (const FormatSection& s : out_.sections)
            for (const FormatPart& p : s.parts) {
                out_.hasDate |= isDateKind(p.kind);
                out_.hasTime |= isTimeKind(p.kind);
                out_.hasElapsed |= p.elapsed;
            }
        out_.isDateOrTime = out_.hasDate || out_.hasTime;
        return std::move(out_);
    }

private:
    FormatSection& section() { return out_.sections.back(); }

    void literal(std::string_view text) {
        auto& parts = section().parts;
        if (!parts.empty() && parts.back().kind == Kind::Literal) parts.back().text += text;
        else parts.push_back(part(Kind::Literal, std::string(text)));
    }

    void keyword(Kind kind, uint8_t width, bool elapsed = false) {
        FormatPart p = part(kind);
        p.width = width;
        p.elapsed = elapsed;
        section().parts.push_back(p);
    }

    // How many times the letter (either case) repeats from here.
    size_t run(char letter) const {
        size_t n = 0;
        while (at_ + n < code_.size() && lower(code_[at_ + n]) == letter) ++n;
        return n;
    }

    void step() {
        const char c = code_[at_];
        const char l = lower(c);
        if (c == ';') {
            out_.sections.emplace_back();
            ++at_;
        } else if (c == '"') {
            const size_t end = code_.find('"', at_ + 1);
            literal(std::string_view(code_).substr(at_ + 1, (end == std::string::npos ? code_.size() : end) - at_ - 1));
            at_ = end == std::string::npos ? code_.size() : end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // An escaped character stands for itself; a padding one for a blank
            // of its width; a fill character is left out.
            ++at_;
            const size_t n = at_ < code_.size() ? std::max<size_t>(1, utf8SequenceLength(code_, at_)) : 0;
            if (c == '\\') literal(std::string_view(code_).substr(at_, n));
            if (c == '_') literal(" ");
            at_ += n;
        } else if (c == '[') {
            bracket();
        } else if (isPlace(c) || (c == '.' && at_ + 1 < code_.size() && isPlace(code_[at_ + 1]) && !afterSeconds())) {
            number();
        } else if (c == '.' && afterSeconds()) {
            ++at_;
            FormatPart* seconds = lastTimePart();
            while (at_ < code_.size() && code_[at_] == '0') {
                ++at_;
                if (seconds && seconds->decimals < 9) ++seconds->decimals;
            }
        } else if (c == '%') {
            section().parts.push_back(part(Kind::Percent));
            ++at_;
        } else if (c == '@') {
            section().parts.push_back(part(Kind::TextValue));
            ++at_;
        } else if (startsWithFolded(code_, at_, "General")) {
            section().parts.push_back(part(Kind::General));
            at_ += 7;
        } else if (startsWithFolded(code_, at_, "AM/PM") || startsWithFolded(code_, at_, "A/P")) {
            const size_t n = startsWithFolded(code_, at_, "AM/PM") ? 5 : 3;
            section().parts.push_back(part(Kind::AmPm, code_.substr(at_, n)));
            at_ += n;
        } else if (l == 'y' || l == 'd' || l == 'm' || l == 'h' || l == 's') {
            const size_t n = run(l);
            if (l == 'h' && out_.firstHour == std::string::npos) out_.firstHour = at_;
            at_ += n;
            const uint8_t w = uint8_t(std::min<size_t>(n, 5));
            switch (l) {
            case 'y': keyword(Kind::Year, n <= 2 ? 2 : 4); break;
            case 'd': keyword(n <= 2 ? Kind::Day : Kind::DayName, uint8_t(std::min<size_t>(n, 4))); break;
            case 'm': keyword(n <= 2 ? Kind::Month : Kind::MonthName, w); break;
            case 'h': keyword(Kind::Hours, n >= 2 ? 2 : 1); break;
            default: keyword(Kind::Seconds, n >= 2 ? 2 : 1); break;
            }
        } else {
            const size_t n = std::max<size_t>(1, utf8SequenceLength(code_, at_));
            literal(std::string_view(code_).substr(at_, n));
            at_ += n;
        }
    }

    FormatPart* lastTimePart() {
        auto& parts = section().parts;
        for (auto p = parts.rbegin(); p != parts.rend(); ++p)
            if (p->kind != Kind::Literal) return p->kind == Kind::Seconds ? &*p : nullptr;
        return nullptr;
    }
    bool afterSeconds() { return lastTimePart() != nullptr; }

    void bracket() {
        const size_t end = code_.find(']', at_);
        if (end == std::string::npos) {
            literal(std::string_view(code_).substr(at_));
            at_ = code_.size();
            return;
        }
        const std::string inside = code_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        static const char* const kColours[] = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "White", "Yellow"};
        for (const char* name : kColours)
            if (inside.size() == std::strlen(name) && startsWithFolded(inside, 0, name)) {
                section().colour = name;
                return;
            }
        if (!inside.empty() && inside[0] == '$') {
            const size_t dash = inside.find('-');
            section().currency = inside.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
            if (dash != std::string::npos) section().currencyLanguage = inside.substr(dash + 1);
            if (!section().currency.empty()) section().parts.push_back(part(Kind::Currency, section().currency));
            return;
        }
        if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
            section().condition = inside;
            return;
        }
        const char l = inside.empty() ? 0 : lower(inside[0]);
        if ((l == 'h' || l == 'm' || l == 's') && inside.find_first_not_of(std::string{inside[0]}) == std::string::npos) {
            if (l == 'h' && out_.firstHour == std::string::npos) out_.firstHour = end - inside.size();
            keyword(l == 'h' ? Kind::Hours : l == 'm' ? Kind::Minutes : Kind::Seconds, inside.size() >= 2 ? 2 : 1, true);
        }
        // Anything else in brackets (a calendar, a language) shows nothing.
    }

    // Digit places: the whole part with its grouping, then decimals, an
    // exponent, or a fraction.
    void number() {
        FormatPart p = part(Kind::Number);
        auto places = [&](uint8_t& zeros, uint8_t* optional) {
            while (at_ < code_.size()) {
                const char c = code_[at_];
                if (c == '0') ++zeros;
                else if (c == '#' || c == '?') {
                    if (optional) ++*optional;
                    else ++p.decimals;
                } else if (c == ',' && at_ + 1 < code_.size() && isPlace(code_[at_ + 1]) && optional) p.grouping = true;
                else if (c == ',') ++p.scale;
                else break;
                ++at_;
            }
        };
        places(p.integerDigits, &p.optionalDigits);
        const size_t wholeEnd = at_;
        if (at_ < code_.size() && code_[at_] == '.') {
            ++at_;
            uint8_t zeros = 0;
            places(zeros, nullptr);
            p.minDecimals = zeros;
            p.decimals = uint8_t(p.decimals + zeros);
        }
        if (at_ + 1 < code_.size() && lower(code_[at_]) == 'e' && (code_[at_ + 1] == '+' || code_[at_ + 1] == '-')) {
            p.kind = Kind::Scientific;
            p.exponentSign = code_[at_ + 1] == '+';
            at_ += 2;
            while (at_ < code_.size() && isPlace(code_[at_])) ++p.exponentDigits, ++at_;
        } else if (at_ == wholeEnd && fraction(p)) {
            p.kind = Kind::Fraction;
        }
        section().parts.push_back(p);
    }

    // After the whole places: "?/?" right away (no whole part), or blanks
    // and then "??/??" (the whole part before them).
    bool fraction(FormatPart& p) {
        size_t i = at_;
        if (i < code_.size() && code_[i] == '/') {
            p.numeratorDigits = uint8_t(p.integerDigits + p.optionalDigits);
            p.integerDigits = p.optionalDigits = 0;
            p.grouping = false;
            at_ = i;
            return denominator(p);
        }
        while (i < code_.size() && code_[i] == ' ') ++i;
        if (i == at_) return false;
        size_t numerator = 0;
        while (i + numerator < code_.size() && isPlace(code_[i + numerator])) ++numerator;
        if (numerator == 0 || i + numerator >= code_.size() || code_[i + numerator] != '/') return false;
        p.wholePart = true;
        p.numeratorDigits = uint8_t(numerator);
        at_ = i + numerator;
        return denominator(p);
    }

    bool denominator(FormatPart& p) {
        ++at_; // the slash
        while (at_ < code_.size() && isPlace(code_[at_])) ++p.denominatorDigits, ++at_;
        if (p.denominatorDigits == 0)
            while (at_ < code_.size() && std::isdigit(static_cast<unsigned char>(code_[at_])) && p.denominator < 100000000)
                p.denominator = p.denominator * 10 + uint32_t(code_[at_++] - '0');
        if (p.denominatorDigits == 0 && p.denominator == 0) p.denominatorDigits = 1;
        return true;
    }

    // m and mm are minutes right after hours or right before seconds.
    static void settleMinutes(FormatSection& s) {
        auto& parts = s.parts;
        auto neighbour = [&](size_t i, int step) -> const FormatPart* {
            for (long j = long(i) + step; j >= 0 && j < long(parts.size()); j += step)
                if (parts[size_t(j)].kind != Kind::Literal) return &parts[size_t(j)];
            return nullptr;
        };
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].kind != Kind::Month) continue;
            const FormatPart* before = neighbour(i, -1);
            const FormatPart* after = neighbour(i, 1);
            if ((before && before->kind == Kind::Hours) || (after && after->kind == Kind::Seconds))
                parts[i].kind = Kind::Minutes;
        }
    }

    const std::string& code_;
    size_t at_ = 0;
    NumberFormatParts out_;
};

} // namespace

NumberFormatParts numberFormatParts(const std::string& code) {
    return Reader(code).read();
}

std::string NumberFormatParts::digitsCode() const {
    if (sections.empty()) return "General";
    const FormatSection& s = sections.front();
    bool percent = false;
    const FormatPart* number = nullptr;
    for (const FormatPart& p : s.parts) {
        if (!number && (p.kind == Kind::Number || p.kind == Kind::Scientific || p.kind == Kind::Fraction)) number = &p;
        percent |= p.kind == Kind::Percent;
    }
    if (!number) return "General";
    std::string code = number->grouping ? "#,##0" : "0";
    if (number->kind == Kind::Fraction) {
        code = (number->wholePart ? code + " " : "") + std::string(number->numeratorDigits, '?') + "/" +
               (number->denominator ? std::to_string(number->denominator) : std::string(number->denominatorDigits, '?'));
        return code;
    }
    if (number->decimals) code += "." + std::string(number->decimals, '0');
    if (number->kind == Kind::Scientific)
        code += std::string(number->exponentSign ? "E+" : "E-") + std::string(std::max<uint8_t>(1, number->exponentDigits), '0');
    if (percent) code += "%";
    return code;
}

} // namespace sdc::conv
