/*
 * Copies the four sub-formats of a number format entry out of the table into one growing word
 * array, and later hands them on by key. RecordSections reads each sub-format into a Section on
 * the stack, then appends it as a self-sized record behind what other entries left there. An entry
 * is kept whole or not at all: the array's used count is noted at its start and put back when
 * something does not fit or memory runs out. ForEachSection walks the records by their stored
 * sizes and calls back for those of the key.
 */
#include "calc/format_sections.h"

#include <cstring>

#include "interface/filter_abi.h"

namespace sdc::calc {

namespace {

constexpr uint32_t kSubFormats = 4;
// What one sub-format may hold to be handed on: parts, and bytes of text
// with the colour's name.
constexpr uint32_t kMostParts = 64;
constexpr uint32_t kMostText = 1024;
constexpr uint32_t kHeaderWords = 3;
constexpr Growth kSectionGrowth{256, 2, 0};

bool Reserve(FormatSections& s, uint32_t words) {
    while (s.words.capacity - s.used < words)
        if (!GrowArray(s.words, kSectionGrowth)) return false;
    return true;
}

// One sub-format as the call gives it, built in place before it is kept.
struct Section {
    uint32_t values[kSectionFieldParts + 2 * kMostParts];
    char text[kMostText + 1];
    uint32_t textLength;
    bool fits;
};

// Texts are joined without separators; the lengths kept in the values split them again. Parts "0",
// "." and "00" with colour "RED" give "0.00RED" and lengths 1, 1, 2 and 3. A text that does not
// fit is still skipped, so that the cursor stays in step with the fields after it.
void TakeText(Cursor& c, uint32_t n, Section& s) {
    if (!s.fits || n > kMostText - s.textLength) {
        s.fits = false;
        Skip(c, n);
        return;
    }
    auto* at = reinterpret_cast<uint8_t*>(s.text + s.textLength);
    if (!ReadInto(c, at, n) || std::memchr(at, 0, n) != nullptr) s.fits = false;
    s.textLength += n;
}

}  // namespace

bool RecordSections(Cursor& table, uint32_t key, FormatSections& sections) {
    uint32_t limits[4];
    for (uint32_t& w : limits) w = Read32(table);
    const uint32_t operators[2] = {Read16(table), Read16(table)};
    Skip(table, 2);
    Section s;
    const uint32_t start = sections.used;
    bool kept = true;
    for (uint32_t sub = 0; sub < kSubFormats && Ok(table); ++sub) {
        s.textLength = 0;
        s.fits = true;
        uint32_t* v = s.values;
        const uint32_t parts = Read16(table);
        if (parts > kMostParts) s.fits = false;
        for (uint32_t i = 0; i < parts && Ok(table); ++i) {
            const uint32_t n = Read16(table);
            TakeText(table, n, s);
            const uint32_t kind = Read16(table);
            // Parts past the limit are read but not stored, which keeps the writes inside values.
            if (i < kMostParts) {
                v[kSectionFieldParts + 2 * i] = kind;
                v[kSectionFieldParts + 2 * i + 1] = n;
            }
        }
        v[kSectionFieldType] = Read16(table);
        v[kSectionFieldThousands] = Read8(table);
        v[kSectionFieldScale] = Read16(table);
        v[kSectionFieldIntegers] = Read16(table);
        v[kSectionFieldDecimals] = Read16(table);
        v[kSectionFieldExponent] = Read16(table);
        const uint32_t colour = Read16(table);
        TakeText(table, colour, s);
        if (!Ok(table) || !s.fits) kept = false;
        // An empty sub-format gets no record, but the later ones keep their own index.
        if (!kept || parts == 0) continue;
        v[kSectionFieldKey] = key;
        v[kSectionFieldIndex] = sub;
        v[kSectionFieldOperator] = sub < 2 ? operators[sub] : uint32_t(kFormatOperatorNone);
        v[kSectionFieldLimitLow] = sub < 2 ? limits[2 * sub] : 0;
        v[kSectionFieldLimitHigh] = sub < 2 ? limits[2 * sub + 1] : 0;
        v[kSectionFieldColourLength] = colour;
        v[kSectionFieldPartCount] = parts;
        const uint32_t count = kSectionFieldParts + 2 * parts;
        s.text[s.textLength] = 0;
        // Rounds up to whole words with room for the NUL: 5 bytes of text take 2 words.
        const uint32_t textWords = (s.textLength + 1 + 3) / 4;
        const uint32_t words = kHeaderWords + count + textWords;
        if (!Reserve(sections, words)) {
            sections.used = start;
            return false;
        }
        uint32_t* out = sections.words.items + sections.used;
        out[0] = words;
        out[1] = count;
        out[2] = s.textLength;
        std::memcpy(out + kHeaderWords, v, count * sizeof(uint32_t));
        // Cleared before the text is copied over it, so that padding bytes after the NUL are zero.
        out[kHeaderWords + count + textWords - 1] = 0;
        std::memcpy(out + kHeaderWords + count, s.text, s.textLength + 1);
        sections.used += words;
    }
    // A sub-format that could not be handed on takes its whole entry along:
    // a code given in part would show the wrong thing.
    if (!kept) sections.used = start;
    return true;
}

void ForEachSection(const FormatSections& sections, uint32_t key, SectionCall call, void* context) {
    // The pointer is taken once, so call must not append to or release these sections.
    const uint32_t* w = sections.words.items;
    for (uint32_t at = 0; at < sections.used; at += w[at]) {
        const uint32_t* values = w + at + kHeaderWords;
        if (values[kSectionFieldKey] != key) continue;
        call(context, values, w[at + 1], reinterpret_cast<const char*>(values + w[at + 1]));
    }
}

}  // namespace sdc::calc
