#include "calc/document_summary.h"

#include "interface/output_calls.h"
#include "storage/cursor.h"

namespace sdc::calc {
namespace {

// Property ids the host knows them by.
enum : int32_t {
    kCreator = 38, kCreated = 23, kModifier = 3, kModified = 46, kPrinted = 33,
    kTitle = 6, kSubject = 5, kComment = 1, kKeywords = 2, kUserField1 = 501,
    kEditingTime = 28, kRevision = 48, kVersionFirstText = 57, kVersionSecondText = 58, kVersionDate = 56,
};

// The summary stops at the first length or byte the end of the stream has
// cut: nothing after it is reported. A read that faults is such a cut, since
// the summary only moves back inside what it has read.

// Opens a property bracket when its first character arrives, so that a
// text cut before its first byte reports nothing.
struct Bracket {
    FilterInstance* in;
    int32_t property;
    bool open = false;
    void Char(int32_t c) {
        if (!open) {
            out::TagBegin(in, SDC_TAG_PROPERTY, property, &property);
            open = true;
        }
        out::Char(in, c);
    }
    ~Bracket() {
        if (open) out::TagEnd(in, SDC_TAG_PROPERTY, -1);
    }
};

void ReportText(FilterInstance* in, int32_t property, const char* text) {
    Bracket b{in, property};
    for (const char* c = text; *c != 0; ++c) b.Char(uint8_t(*c));
}

// Passes length bytes to the open bracket; false when one is missing.
bool CopyBytes(Cursor& c, Bracket& b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t byte = Read8(c);
        if (!Ok(c)) return false;
        b.Char(int32_t(byte));
    }
    return true;
}

// A fixed text field: a length, then capacity bytes whatever the length says.
bool TextProperty(Cursor& c, FilterInstance* in, int32_t property, uint32_t capacity) {
    uint32_t field = Tell(c);
    uint32_t length = Read16(c);
    if (!Ok(c)) return false;
    if (length != 0) {
        Bracket b{in, property};
        if (!CopyBytes(c, b, length)) return false;
    }
    SeekTo(c, uint64_t(field) + 2 + capacity);
    return true;
}

void DateProperty(Cursor& c, FilterInstance* in, int32_t property) {
    char text[9];
    if (FormatDate(c, text)) ReportText(in, property, text);
}

// A stamp: a text of capacity 31, a date, and a value that is not used.
bool Stamp(Cursor& c, FilterInstance* in, int32_t textProperty, int32_t dateProperty) {
    if (textProperty != 0) {
        if (!TextProperty(c, in, textProperty, 31)) return false;
    } else {
        Read16(c);
        if (!Ok(c)) return false;
        Skip(c, 31);
    }
    DateProperty(c, in, dateProperty);
    Read32(c);
    return true;
}

// A user field: name and value, each a text of capacity 19. Reported only
// when the value is not empty, with the name in a nested bracket.
bool UserField(Cursor& c, FilterInstance* in, int32_t property) {
    constexpr uint32_t kCapacity = 19;
    const uint64_t field = Tell(c);
    const uint64_t valueField = field + 2 + kCapacity;
    Skip(c, 2 + kCapacity);
    uint32_t valueLength = Read16(c);
    if (!Ok(c)) return false;
    if (valueLength == 0) {
        Skip(c, kCapacity);
        return true;
    }
    int32_t cell = property;
    out::TagBegin(in, SDC_TAG_PROPERTY, property, &cell);
    SeekTo(c, field);
    uint32_t nameLength = Read16(c);
    if (Ok(c) && nameLength != 0) {
        out::TagBegin(in, SDC_TAG_FIELD_NAME, property, &cell);
        for (uint32_t i = 0; i < nameLength; ++i) {
            uint32_t byte = Read8(c);
            if (!Ok(c)) break;
            out::Char(in, int32_t(byte));
        }
        out::TagEnd(in, SDC_TAG_FIELD_NAME, -1);
    }
    if (Ok(c)) {
        SeekTo(c, valueField);
        valueLength = Read16(c);
        for (uint32_t i = 0; i < valueLength; ++i) {
            uint32_t byte = Read8(c);
            if (!Ok(c)) break;
            out::Char(in, int32_t(byte));
        }
        if (Ok(c)) SeekTo(c, valueField + 2 + kCapacity);
    }
    out::TagEnd(in, SDC_TAG_PROPERTY, -1);
    return Ok(c);
}

void TwoDigits(char* at, uint32_t value) {
    at[0] = char('0' + value / 10 % 10);
    at[1] = char('0' + value % 10);
}

void TimeProperty(Cursor& c, FilterInstance* in) {
    uint32_t v = Read32(c);
    uint32_t hours = v / 1000000, minutes = v / 10000 % 100, seconds = v / 100 % 100;
    if (!Ok(c) || hours > 12 || minutes > 59 || seconds > 59) return;
    char text[9] = "00:00:00";
    TwoDigits(text, hours);
    TwoDigits(text + 3, minutes);
    TwoDigits(text + 6, seconds);
    ReportText(in, kEditingTime, text);
}

bool NumberProperty(Cursor& c, FilterInstance* in) {
    uint32_t x = Read16(c);
    if (!Ok(c)) return false;
    char digits[6];
    int n = 0;
    do {
        digits[n++] = char('0' + x % 10);
        x /= 10;
    } while (x != 0);
    int32_t cell = kRevision;
    out::TagBegin(in, SDC_TAG_PROPERTY, kRevision, &cell);
    while (n > 0) out::Char(in, uint8_t(digits[--n]));
    out::TagEnd(in, SDC_TAG_PROPERTY, -1);
    return true;
}

// A counted text reported as property p when not empty.
bool CountedProperty(Cursor& c, FilterInstance* in, int32_t property) {
    uint32_t length = Read16(c);
    if (!Ok(c)) return false;
    Bracket b{in, property};
    return CopyBytes(c, b, length);
}

bool EmitFixedPart(Cursor& c, FilterInstance* in) {
    if (!Stamp(c, in, kCreator, kCreated)) return false;
    if (!Stamp(c, in, kModifier, kModified)) return false;
    if (!Stamp(c, in, 0, kPrinted)) return false;
    constexpr struct { int32_t property; uint32_t capacity; } kTexts[] = {
        {kTitle, 63}, {kSubject, 63}, {kComment, 255}, {kKeywords, 127}};
    for (const auto& t : kTexts) {
        if (!TextProperty(c, in, t.property, t.capacity)) return false;
    }
    for (int32_t field = 0; field < 4; ++field) {
        if (!UserField(c, in, kUserField1 + field)) return false;
    }
    for (int twice = 0; twice < 2; ++twice) {
        uint32_t length = Read16(c);
        if (!Ok(c)) return false;
        Skip(c, length);
    }
    Read32(c);
    Read32(c);
    TimeProperty(c, in);
    return NumberProperty(c, in);
}

// The head before the properties: a counted part, two bytes, the flag byte.
uint32_t ReadFlag(Cursor& c) {
    uint32_t headerLength = Read16(c);
    Skip(c, uint64_t(headerLength) + 2);
    return Read8(c);
}

}  // namespace

bool FormatDate(Cursor& c, char* text) {
    uint32_t v = Read32(c);
    uint32_t day = v % 100, month = v / 100 % 100, year = v / 10000;
    if (!Ok(c) || day < 1 || day > 31 || month < 1 || month > 12 || year == 0) {
        text[0] = 0;
        return false;
    }
    TwoDigits(text, month);
    text[2] = '/';
    TwoDigits(text + 3, day);
    text[5] = '/';
    TwoDigits(text + 6, year % 100);
    text[8] = 0;
    return true;
}

bool DocumentProtected(Cursor& c) {
    uint32_t back = Tell(c);
    uint32_t flag = ReadFlag(c);
    bool protectedOrCut = !Ok(c) || flag != 0;
    SeekTo(c, back);
    return protectedOrCut;
}

void ReadDocumentInfo(Cursor& c, FilterInstance* in) {
    ReadFlag(c);
    if (!Ok(c)) return;
    Skip(c, 4);
    EmitFixedPart(c, in);
}

void ReadVersionList(Cursor& c, FilterInstance* in) {
    Read16(c);
    uint32_t count = Read16(c);
    if (!Ok(c)) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (!CountedProperty(c, in, kVersionFirstText)) return;
        if (!CountedProperty(c, in, kVersionSecondText)) return;
        Skip(c, 33);
        DateProperty(c, in, kVersionDate);
        Read32(c);
    }
}

}  // namespace sdc::calc
