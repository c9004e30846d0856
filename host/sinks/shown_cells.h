// The cells of a document as it shows them: each number, date, time and
// truth value through the number format of its cell's style, in the
// language chosen. Collects the document's number formats and styles as the
// grid sink describes them; then gives any cell's text, from any thread.
#pragma once

#include "host/sinks/grid_sink.h"
#include "host/values/display_locale.h"
#include "host/values/shown_text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sdc::host {

// Which language the texts are shown in.
struct ShownLanguage {
    const DisplayLocale* locale = nullptr; // null: the document's own (English where it has none we know)
};

class ShownCells {
public:
    explicit ShownCells(ShownLanguage language = {&englishLocale()});

    void formatLanguage(uint32_t language);
    void numberFormat(const NumberFormatDescription& format);
    void cellStyle(const CellStyle& style);

    // What a style shows its numbers through (the general format for a
    // style or key not described).
    const ShownFormat& formatOfStyle(uint32_t style) const;
    // Appends the text of a number, date, time or truth value cell in the
    // format of its style (dates counted from the Julian day dateBase); a
    // text cell's own text is the caller's.
    void append(const Cell& cell, uint32_t style, int64_t dateBase, std::string& out) const;

    const DisplayLocale& locale() const;
    // What the reader should know: each code that could not be shown (its
    // cells fall back), and a language asked for that has no tables.
    std::vector<std::string> notes() const;

private:
    struct Format {
        ShownFormat shown;
        bool fromType = false; // no code to show: the default of its type
    };
    const Format* formatOfKey(uint32_t key) const;
    Format make(const NumberFormatDescription& format);

    ShownLanguage language_;
    uint32_t documentLanguage_ = 0;
    std::unordered_map<uint32_t, Format> byKey_;
    std::vector<const Format*> byStyle_;   // by style number; null where the style has no format
    const Format* defaultStyle_ = nullptr; // style 65534, the cells outside every run
    std::vector<std::string> notes_;
    ShownFormat general_;
    // Where a date or time cell's style says nothing: the locale's formats.
    ShownFormat date_, time_, dateTime_;
    void makeDefaults();
};

// The built-in key's code (key mod 5000) in the program's English
// keywords, as the locale has it; null where it is not known.
const char* builtInShownCode(uint32_t key, const DisplayLocale& locale, std::string& scratch);

} // namespace sdc::host
