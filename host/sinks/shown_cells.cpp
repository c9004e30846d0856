#include "host/sinks/shown_cells.h"

namespace sdc::host {

namespace {

// Built-in keys the format table leaves out, by key mod 5000: the codes
// the cell-format documents' labels give for the cells that use them (30
// the system's short date, 34 MMMM, 41 hh:mm:ss, 43 hh:mm:ss AM/PM, 44
// [hh]:mm:ss, 45 mm:ss.00, 61 0.00E+00, 70 # ?/?, 71 # ??/??), and the
// numbers, percentages and times beside them in the same order.
struct BuiltIn {
    uint16_t offset;
    const char* code; // null: the locale's, below
};
constexpr BuiltIn kBuiltIns[] = {
    {0, "General"},        {1, "0"},           {2, "0.00"},       {3, "#,##0"},          {4, "#,##0.00"},
    {5, "#,###.00"},       {10, "0%"},         {11, "0.00%"},     {30, nullptr},         {31, nullptr},
    {34, "MMMM"},          {40, "HH:MM"},      {41, "HH:MM:SS"},  {42, "HH:MM AM/PM"},   {43, "HH:MM:SS AM/PM"},
    {44, "[HH]:MM:SS"},    {45, "MM:SS.00"},   {46, "[HH]:MM:SS.00"}, {50, nullptr},     {60, "0E+00"},
    {61, "0.00E+00"},      {70, "# ?/?"},      {71, "# ?" "?/?" "?"},
};

constexpr uint32_t kKeysPerLanguage = 5000;
constexpr uint32_t kDefaultStyle = 0xFFFE;
constexpr uint32_t kTypeDate = 2, kTypeTime = 4;

} // namespace

const char* builtInShownCode(uint32_t key, const DisplayLocale& locale, std::string& scratch) {
    const uint32_t offset = key % kKeysPerLanguage;
    for (const BuiltIn& b : kBuiltIns) {
        if (b.offset != offset) continue;
        if (b.code) return b.code;
        switch (offset) {
        case 30: return locale.shortDate;
        case 31: return locale.longDate;
        case 50:
            scratch = std::string(locale.shortDate) + " " + locale.shortTime;
            return scratch.c_str();
        default: return nullptr;
        }
    }
    return nullptr;
}

ShownCells::ShownCells(ShownLanguage language) : language_(language) { makeDefaults(); }

const DisplayLocale& ShownCells::locale() const {
    if (language_.locale) return *language_.locale;
    const DisplayLocale* own = localeOfLanguage(documentLanguage_);
    return own ? *own : englishLocale();
}

void ShownCells::makeDefaults() {
    const DisplayLocale& l = locale();
    date_ = ShownFormat::fromCode(l.shortDate).value_or(ShownFormat());
    time_ = ShownFormat::fromCode(l.time).value_or(ShownFormat());
    dateTime_ = ShownFormat::fromCode(std::string(l.shortDate) + " " + l.time).value_or(ShownFormat());
}

void ShownCells::formatLanguage(uint32_t language) {
    documentLanguage_ = language;
    if (!language_.locale && !localeOfLanguage(language))
        notes_.push_back("the document's language (" + std::to_string(language) +
                         ") has no names or formats here; English is used");
    makeDefaults();
}

ShownCells::Format ShownCells::make(const NumberFormatDescription& f) {
    std::string why;
    if (!f.sections.empty()) {
        if (auto shown = ShownFormat::fromSections(f.sections, &why)) return {std::move(*shown), false};
    } else {
        std::string scratch;
        const char* code = builtInShownCode(f.key, locale(), scratch);
        // A code of the table that reached us as text alone: only English
        // keywords can be read.
        std::string own;
        if (code == nullptr && !f.code.empty() && f.language == 1033) code = (own = f.code).c_str();
        if (code != nullptr) {
            if (auto shown = ShownFormat::fromCode(code, &why)) return {std::move(*shown), false};
        } else if (f.code.empty()) {
            why = "its code is not known";
        } else {
            why = "its code is in language " + std::to_string(f.language);
        }
    }
    // What cannot be shown falls back to the general format, or to the
    // locale's date or time for a format of that type.
    const uint32_t dated = f.type & (kTypeDate | kTypeTime);
    notes_.push_back("number format " + std::to_string(f.key) + (f.code.empty() ? "" : " \"" + f.code + "\"") +
                     " cannot be shown (" + why + "); its cells are shown in " +
                     (dated == 0 ? "the general format" : dated == kTypeDate ? "the short date format" :
                      dated == kTypeTime ? "the time format" : "the date and time format"));
    if (dated == kTypeDate) return {date_, true};
    if (dated == kTypeTime) return {time_, true};
    if (dated != 0) return {dateTime_, true};
    return {ShownFormat(), true};
}

void ShownCells::numberFormat(const NumberFormatDescription& format) {
    if (byKey_.count(format.key)) return;
    byKey_.emplace(format.key, make(format));
}

const ShownCells::Format* ShownCells::formatOfKey(uint32_t key) const {
    auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : &found->second;
}

void ShownCells::cellStyle(const CellStyle& style) {
    const uint32_t number = style.fields[kStyleFieldNumber];
    const Format* format = formatOfKey(style.fields[kStyleFieldFormatKey]);
    if (number == kDefaultStyle) {
        defaultStyle_ = format;
        return;
    }
    if (number > 0xFFFF) return;
    if (byStyle_.size() <= number) byStyle_.resize(size_t(number) + 1, nullptr);
    byStyle_[number] = format;
}

const ShownFormat& ShownCells::formatOfStyle(uint32_t style) const {
    const Format* f = style == kDefaultStyle ? defaultStyle_ : style < byStyle_.size() ? byStyle_[style] : nullptr;
    return f ? f->shown : general_;
}

void ShownCells::append(const Cell& cell, uint32_t style, int64_t dateBase, std::string& out) const {
    const ShownFormat& format = formatOfStyle(style);
    const ShownContext context{locale(), dateBase};
    switch (cell.kind) {
    case CellKind::Boolean: format.renderBoolean(cell.number != 0, context, out); return;
    case CellKind::Date: (format.general() ? date_ : format).render(cell.number, context, out); return;
    case CellKind::Time: (format.general() ? time_ : format).render(cell.number, context, out); return;
    case CellKind::DateTime: (format.general() ? dateTime_ : format).render(cell.number, context, out); return;
    case CellKind::Number: format.render(cell.number, context, out); return;
    case CellKind::Text: return;
    }
}

std::vector<std::string> ShownCells::notes() const { return notes_; }

} // namespace sdc::host
