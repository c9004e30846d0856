/*
 * Turns a workbook's number format code into OpenDocument number styles. The code is first parsed
 * into sections; each section used becomes a style element of the kind its parts call for, with
 * the parts written in order inside it. As an ODF style has one layout, further sections become
 * styles of their own, and the main style, written last, picks among them through conditional
 * maps. A flag shared with the result is raised wherever a part has no exact ODF spelling, and
 * nothing lowers it again.
 */
#include "ods_number_styles.h"

#include <algorithm>
#include <cmath>

namespace sdc::conv {

namespace {

using Kind = FormatPart::Kind;

// Text for XML character data and attribute values.
void appendEscaped(std::string& out, std::string_view text) {
    // Control characters other than tab and line feed are left out, as XML 1.0 either forbids them
    // or, for a carriage return, would not keep it. The cast matters where char is signed: without
    // it the bytes of UTF-8 letters would be negative and be dropped too.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
        }
    }
}

// The match is exact, case included. Null for another name makes section() write no colour at all.
const char* colourValue(const std::string& name) {
    static const struct {
        const char* name;
        const char* value;
    } kColours[] = {{"Black", "#000000"}, {"Blue", "#0000ff"},    {"Cyan", "#00ffff"},  {"Green", "#00ff00"},
                    {"Magenta", "#ff00ff"}, {"Red", "#ff0000"}, {"White", "#ffffff"}, {"Yellow", "#ffff00"}};
    for (const auto& c : kColours)
        if (name == c.name) return c.value;
    return nullptr;
}

bool isDatePart(Kind k) {
    return k == Kind::Day || k == Kind::DayName || k == Kind::Month || k == Kind::MonthName || k == Kind::Year;
}
bool isTimePart(Kind k) {
    return k == Kind::Hours || k == Kind::Minutes || k == Kind::Seconds || k == Kind::AmPm;
}
// Percent is not among these: it is written as text beside the number, and it is tested for
// separately.
bool isNumberPart(Kind k) {
    return k == Kind::Number || k == Kind::Scientific || k == Kind::Fraction || k == Kind::General;
}

// The ODF condition of an Excel one: [>=100] as value()>=100.
std::string condition(const std::string& excel) {
    // Splits the leading comparison signs from the limit, which is passed on as it stands. ">=100"
    // gives value()>=100, and "<>5" gives value()!=5, as ODF spells inequality differently.
    std::string op, limit;
    size_t i = 0;
    while (i < excel.size() && (excel[i] == '<' || excel[i] == '>' || excel[i] == '=')) op += excel[i++];
    limit = excel.substr(i);
    if (op == "=") op = "=";
    if (op == "<>") op = "!=";
    return "value()" + op + limit;
}

class StyleMaker {
public:
    // Keeps a reference to the caller's flag, which must therefore outlive the maker.
    explicit StyleMaker(bool* approximated) : approximated_(*approximated) {}

    // One section as a style of its own kind.
    std::string section(const std::string& name, const FormatSection& s, const std::string& maps,
                        OdsValueType* type) {
        // The kinds are collected over the whole section first, because the element's name has to
        // be known before any part is written. The two chains below test in the same order, so
        // that the element and the value type agree; a new kind has to go into both at the same
        // place. A date outranks a time, so a section with both is a date style.
        bool date = false, time = false, percent = false, number = false, text = false;
        for (const FormatPart& p : s.parts) {
            date |= isDatePart(p.kind);
            time |= isTimePart(p.kind);
            percent |= p.kind == Kind::Percent;
            number |= isNumberPart(p.kind);
            text |= p.kind == Kind::TextValue;
        }
        // A currency symbol among date or time parts doesn't make the section a currency.
        const bool currency = !s.currency.empty() && !date && !time;
        const char* element = date       ? "number:date-style"
                              : time     ? "number:time-style"
                              : text && !number ? "number:text-style"
                              : currency ? "number:currency-style"
                              : percent  ? "number:percentage-style"
                                         : "number:number-style";
        *type = date ? OdsValueType::Date
                : time ? OdsValueType::Time
                : text && !number ? OdsValueType::String
                : currency ? OdsValueType::Currency
                : percent ? OdsValueType::Percentage
                          : OdsValueType::Float;
        std::string out = std::string("<") + element + " style:name=\"" + name + "\"";
        // An elapsed part such as [h] must count past its usual limit: 30 hours are shown as 30,
        // not as 6. One such part is enough, as the attribute belongs to the whole style.
        if (time && !date) {
            for (const FormatPart& p : s.parts)
                if (p.elapsed) {
                    out += " number:truncate-on-overflow=\"false\"";
                    break;
                }
        }
        out += ">";
        // The schema's order holds here: text properties come first, then the parts, then the
        // maps.
        if (!s.colour.empty()) {
            if (const char* value = colourValue(s.colour))
                out += std::string("<style:text-properties fo:color=\"") + value + "\"/>";
        }
        // The branches repeat the precedence used for the element, so the contents fit the style
        // they stand in.
        if (date || time) out += dateParts(s);
        else if (text && !number) out += textParts(s);
        else out += numberParts(s, currency);
        out += maps;
        out += std::string("</") + element + ">";
        return out;
    }

private:
    static void text(std::string& out, const std::string& t) {
        if (t.empty()) return;
        out += "<number:text>";
        appendEscaped(out, t);
        out += "</number:text>";
    }

    // Literals are held in pending until the next date or time part is written, so that
    // neighbouring ones come out as a single text element. In "yyyy-mm-dd" each dash is flushed
    // just before the month or the day that follows it.
    std::string dateParts(const FormatSection& s) {
        std::string out, pending;
        bool any = false;
        for (const FormatPart& p : s.parts) {
            if (p.kind == Kind::Literal) {
                pending += p.text;
                continue;
            }
            std::string element;
            // ODF has a short and a long form where a workbook counts letters: two letters are
            // long for days, months and times, four for years and names.
            const char* longStyle = " number:style=\"long\"";
            switch (p.kind) {
            case Kind::Day: element = std::string("<number:day") + (p.width >= 2 ? longStyle : "") + "/>"; break;
            case Kind::DayName:
                element = std::string("<number:day-of-week") + (p.width >= 4 ? longStyle : "") + "/>";
                break;
            case Kind::Month: element = std::string("<number:month") + (p.width >= 2 ? longStyle : "") + "/>"; break;
            case Kind::MonthName:
                // A width of 5 also fails the test for the long form below, so it comes out as the
                // short month name.
                approximated_ |= p.width >= 5; // the first letter alone: no ODF spelling
                element = std::string("<number:month number:textual=\"true\"") + (p.width == 4 ? longStyle : "") + "/>";
                break;
            case Kind::Year: element = std::string("<number:year") + (p.width >= 4 ? longStyle : "") + "/>"; break;
            case Kind::Hours: element = std::string("<number:hours") + (p.width >= 2 ? longStyle : "") + "/>"; break;
            case Kind::Minutes:
                element = std::string("<number:minutes") + (p.width >= 2 ? longStyle : "") + "/>";
                break;
            case Kind::Seconds:
                element = std::string("<number:seconds") + (p.width >= 2 ? longStyle : "");
                // Seconds with no decimals leave the attribute out.
                if (p.decimals) element += " number:decimal-places=\"" + std::to_string(p.decimals) + "\"";
                element += "/>";
                break;
            case Kind::AmPm: element = "<number:am-pm/>"; break;
            // This continues the loop over the parts, not just the switch, so pending is kept and
            // the literals on both sides of the part left out are joined.
            default: approximated_ = true; continue; // digits or a text among a date's parts
            }
            text(out, pending);
            pending.clear();
            out += element;
            any = true;
        }
        text(out, pending);
        if (!any) out += "<number:day/>";
        return out;
    }

    // Parts other than literals and the cell's text are passed over here without raising the flag.
    std::string textParts(const FormatSection& s) {
        std::string out, pending;
        for (const FormatPart& p : s.parts) {
            if (p.kind == Kind::Literal) {
                pending += p.text;
            } else if (p.kind == Kind::TextValue) {
                text(out, pending);
                pending.clear();
                out += "<number:text-content/>";
            }
        }
        text(out, pending);
        return out;
    }

    // ODF holds a text before the number, the number and a text after it,
    // and a currency's symbol before or after them with a text of its own:
    // the literals between are joined.
    std::string numberParts(const FormatSection& s, bool currency) {
        std::string out, pending;
        bool number = false, symbol = false;
        // Has to run before the symbol or the number is written, or the text in front of it would
        // land behind it.
        auto flush = [&] {
            text(out, pending);
            pending.clear();
        };
        for (const FormatPart& p : s.parts) {
            if (p.kind == Kind::Literal) {
                pending += p.text;
            } else if (p.kind == Kind::Percent) {
                // The sign joins the pending text, so "0.00%" gives the number and then a text of
                // "%", and a literal next to it shares that element.
                pending += "%";
            } else if (p.kind == Kind::Currency && currency && !symbol) {
                // The symbol is taken from the section, not from the part, and is written once.
                flush();
                symbol = true;
                out += "<number:currency-symbol>";
                appendEscaped(out, s.currency);
                out += "</number:currency-symbol>";
            } else if (isNumberPart(p.kind) && !number) {
                flush();
                number = true;
                out += numberElement(p);
            } else if (p.kind != Kind::Currency) {
                // A further currency part, or one in a section that isn't written as a currency,
                // is left out without raising the flag.
                approximated_ = true; // a second number, or a part of a date: ODF shows one number
            }
        }
        flush();
        return out;
    }

    std::string numberElement(const FormatPart& p) {
        auto attribute = [](const char* name, int value) { return std::string(" ") + name + "=\"" + std::to_string(value) + "\""; };
        std::string out;
        switch (p.kind) {
        case Kind::General: return "<number:number number:min-integer-digits=\"1\"/>";
        case Kind::Scientific:
            // At least one integer digit and one exponent digit are asked for, even when the
            // code's places give zero.
            out = "<number:scientific-number" + attribute("number:decimal-places", p.decimals) +
                  attribute("number:min-decimal-places", p.minDecimals) +
                  attribute("number:min-integer-digits", std::max<int>(1, p.integerDigits)) +
                  attribute("number:min-exponent-digits", std::max<int>(1, p.exponentDigits));
            if (p.exponentSign) out += " number:forced-exponent-sign=\"true\"";
            return out + "/>";
        case Kind::Fraction:
            out = "<number:fraction";
            // Without a whole part the minimum is written as 0 rather than left out.
            if (p.wholePart) out += attribute("number:min-integer-digits", p.integerDigits);
            else out += attribute("number:min-integer-digits", 0);
            if (p.grouping) out += " number:grouping=\"true\"";
            out += attribute("number:min-numerator-digits", std::max<int>(1, p.numeratorDigits));
            // A fixed denominator is written as its value; 0 means that the code gave places,
            // whose count is written instead, at least 1.
            if (p.denominator) out += attribute("number:denominator-value", int(p.denominator));
            else out += attribute("number:min-denominator-digits", std::max<int>(1, p.denominatorDigits));
            return out + "/>";
        default:
            // For "#,##0.00" this gives two decimal places, both always shown, one integer digit
            // and grouping. Optional places before the point have no attribute here.
            out = "<number:number" + attribute("number:decimal-places", p.decimals) +
                  attribute("number:min-decimal-places", p.minDecimals) +
                  attribute("number:min-integer-digits", p.integerDigits);
            if (p.grouping) out += " number:grouping=\"true\"";
            // Each trailing comma divides by a thousand, so a scale of 2 gives a display factor of
            // 1000000.
            if (p.scale) out += " number:display-factor=\"" + std::to_string(uint64_t(std::pow(1000.0, p.scale))) + "\"";
            return out + "/>";
        }
    }

    bool& approximated_;
};

} // namespace

// With the name N1, "#,##0.00;[Red]-#,##0.00" has two sections and no text one. The first becomes
// N1P0, mapped at value()>=0; the second becomes N1 itself, red, and carries that map.
OdsNumberStyle odsNumberStyle(const std::string& name, const std::string& code) {
    OdsNumberStyle out;
    const NumberFormatParts parts = numberFormatParts(code);
    StyleMaker maker(&out.approximated);
    std::vector<const FormatSection*> sections;
    // Pointers are gathered so that sections can be dropped from the end while the parsed ones
    // stay in place; parts must live as long as they are used.
    for (const FormatSection& s : parts.sections) sections.push_back(&s);
    while (sections.size() > 1 && sections.back()->parts.empty()) sections.pop_back(); // "0;" ends in nothing
    // A section of text (the fourth, or one with @) answers what is no number.
    const FormatSection* textSection = nullptr;
    if (sections.size() == 4 || (sections.size() > 1 && [&] {
            for (const FormatPart& p : sections.back()->parts)
                if (p.kind == Kind::TextValue) return true;
            return false;
        }())) {
        // Taken out of the list so that n counts the numeric sections alone.
        textSection = sections.back();
        sections.pop_back();
    }
    // The conditions of the numeric sections, as a workbook reads them: two
    // split at 0 (>=0 first), three give >0, <0 and then 0; a section's own
    // condition stands first. Without a text section the last needs none:
    // the style itself stands for what the others leave.
    const size_t n = sections.size();
    auto conditionsOf = [&](size_t i) -> std::vector<std::string> {
        // A section's own condition replaces the default of its position.
        if (!sections[i]->condition.empty()) return {condition(sections[i]->condition)};
        // This is reached for a single numeric section beside a text one. The two conditions
        // together cover the numbers, leaving the main style to text.
        if (n == 1) return {"value()>=0", "value()<0"};
        if (n == 2) return {i == 0 ? "value()>=0" : "value()<0"};
        return {i == 0 ? "value()>0" : i == 1 ? "value()<0" : "value()=0"};
    };
    // With a text section as the main style, each numeric section needs a map; otherwise the last
    // numeric section is the main style and gets none.
    const size_t mapped = textSection ? n : n - 1;
    std::string maps;
    OdsValueType type = OdsValueType::Float;
    for (size_t i = 0; i < mapped; ++i) {
        const std::string part = name + "P" + std::to_string(i);
        // Only the first section's type is reported as the value type; the others go to a local
        // that is not read. The partial styles get no maps of their own.
        out.xml += maker.section(part, *sections[i], "", i == 0 ? &out.valueType : &type);
        for (const std::string& c : conditionsOf(i)) {
            maps += "<style:map style:condition=\"";
            // Conditions hold < and >, which must be escaped inside the attribute.
            appendEscaped(maps, c);
            maps += "\" style:apply-style-name=\"" + part + "\"/>";
        }
    }
    // The main style carries the plain name and is written after the styles its maps refer to.
    if (textSection) {
        out.xml += maker.section(name, *textSection, maps, n == 0 ? &out.valueType : &type);
        return out;
    }
    // With a single section nothing was mapped above, so the value type has to come from this
    // call. With more, the first section has already set it and this one must not overwrite it.
    out.xml += maker.section(name, *sections.back(), maps, n == 1 ? &out.valueType : &type);
    return out;
}

} // namespace sdc::conv
