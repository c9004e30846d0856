#include "calc/document_summary.h"

#include "interface/output_calls.h"

namespace sdc::calc {
namespace {

// Property ids the host knows them by.
enum : int32_t {
    kCreator = 38, kCreated = 23, kModifier = 3, kModified = 46, kPrinted = 33,
    kTitle = 6, kSubject = 5, kComment = 1, kKeywords = 2, kUserField1 = 501,
    kEditingTime = 28, kRevision = 48, kVersionFirstText = 57, kVersionSecondText = 58, kVersionDate = 56,
};

// A stream that ends early turns every later length into 65535. The summary
// stops at the first length or byte the end of the stream has cut: nothing
// after it is reported.
enum class Read { kOk, kEnded };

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

// Passes length bytes to the open bracket; kEnded when one is missing.
Read CopyBytes(BufferedReader* r, Bracket& b, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        int32_t c = ReadByte(r);
        if (c < 0) return Read::kEnded;
        b.Char(c);
    }
    return Read::kOk;
}

// A fixed text field: a length, then capacity bytes whatever the length says.
Read TextProperty(BufferedReader* r, FilterInstance* in, int32_t property, int32_t capacity) {
    int32_t length = ReadU16(r);
    if (length < 0) return Read::kEnded;
    if (length != 0) {
        Bracket b{in, property};
        if (CopyBytes(r, b, length) == Read::kEnded) return Read::kEnded;
    }
    ReaderSkip(r, capacity - length);
    return Read::kOk;
}

void DateProperty(BufferedReader* r, FilterInstance* in, int32_t property) {
    char text[9];
    if (FormatDate(r, text) == 1) ReportText(in, property, text);
}

// A stamp: a text of capacity 31, a date, and a value that is not used.
Read Stamp(BufferedReader* r, FilterInstance* in, int32_t textProperty, int32_t dateProperty) {
    if (textProperty != 0) {
        if (TextProperty(r, in, textProperty, 31) == Read::kEnded) return Read::kEnded;
    } else {
        if (ReadU16(r) < 0) return Read::kEnded;
        ReaderSkip(r, 31);
    }
    DateProperty(r, in, dateProperty);
    ReadU32(r);
    return Read::kOk;
}

// A user field: name and value, each a text of capacity 19. Reported only
// when the value is not empty, with the name in a nested bracket.
Read UserField(BufferedReader* r, FilterInstance* in, int32_t property) {
    constexpr int32_t kCapacity = 19;
    ReaderSkip(r, 2 + kCapacity);
    int32_t valueLength = ReadU16(r);
    if (valueLength < 0) return Read::kEnded;
    if (valueLength == 0) {
        ReaderSkip(r, kCapacity);
        return Read::kOk;
    }
    int32_t cell = property;
    out::TagBegin(in, SDC_TAG_PROPERTY, property, &cell);
    ReaderSkip(r, -(2 + kCapacity + 2));
    Read result = Read::kOk;
    int32_t nameLength = ReadU16(r);
    if (nameLength < 0) {
        result = Read::kEnded;
    } else {
        if (nameLength != 0) {
            out::TagBegin(in, SDC_TAG_FIELD_NAME, property, &cell);
            for (int32_t i = 0; i < nameLength && result == Read::kOk; ++i) {
                int32_t c = ReadByte(r);
                if (c < 0) result = Read::kEnded;
                else out::Char(in, c);
            }
            out::TagEnd(in, SDC_TAG_FIELD_NAME, -1);
        }
        if (result == Read::kOk) {
            ReaderSkip(r, kCapacity - nameLength);
            valueLength = ReadU16(r);
            for (int32_t i = 0; i < valueLength && result == Read::kOk; ++i) {
                int32_t c = ReadByte(r);
                if (c < 0) result = Read::kEnded;
                else out::Char(in, c);
            }
            if (valueLength < 0) result = Read::kEnded;
            if (result == Read::kOk) ReaderSkip(r, kCapacity - valueLength);
        }
    }
    out::TagEnd(in, SDC_TAG_PROPERTY, -1);
    return result;
}

void TwoDigits(char* at, uint32_t value) {
    at[0] = char('0' + value / 10 % 10);
    at[1] = char('0' + value % 10);
}

void TimeProperty(BufferedReader* r, FilterInstance* in) {
    uint32_t v = ReadU32(r);
    uint32_t hours = v / 1000000, minutes = v / 10000 % 100, seconds = v / 100 % 100;
    if (hours > 12 || minutes > 59 || seconds > 59) return;
    char text[9] = "00:00:00";
    TwoDigits(text, hours);
    TwoDigits(text + 3, minutes);
    TwoDigits(text + 6, seconds);
    ReportText(in, kEditingTime, text);
}

Read NumberProperty(BufferedReader* r, FilterInstance* in) {
    int32_t x = ReadU16(r);
    if (x < 0) return Read::kEnded;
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
    return Read::kOk;
}

// A counted text reported as property p when not empty.
Read CountedProperty(BufferedReader* r, FilterInstance* in, int32_t property) {
    int32_t length = ReadU16(r);
    if (length < 0) return Read::kEnded;
    Bracket b{in, property};
    return CopyBytes(r, b, length);
}

Read EmitFixedPart(BufferedReader* r, FilterInstance* in) {
    if (Stamp(r, in, kCreator, kCreated) == Read::kEnded) return Read::kEnded;
    if (Stamp(r, in, kModifier, kModified) == Read::kEnded) return Read::kEnded;
    if (Stamp(r, in, 0, kPrinted) == Read::kEnded) return Read::kEnded;
    constexpr struct { int32_t property, capacity; } kTexts[] = {
        {kTitle, 63}, {kSubject, 63}, {kComment, 255}, {kKeywords, 127}};
    for (const auto& t : kTexts) {
        if (TextProperty(r, in, t.property, t.capacity) == Read::kEnded) return Read::kEnded;
    }
    for (int32_t field = 0; field < 4; ++field) {
        if (UserField(r, in, kUserField1 + field) == Read::kEnded) return Read::kEnded;
    }
    for (int twice = 0; twice < 2; ++twice) {
        int32_t length = ReadU16(r);
        if (length < 0) return Read::kEnded;
        ReaderSkipLength(r, uint32_t(length));
    }
    ReadU32(r);
    ReadU32(r);
    TimeProperty(r, in);
    return NumberProperty(r, in);
}

}  // namespace

int32_t FormatDate(BufferedReader* r, char* text) {
    uint32_t v = ReadU32(r);
    uint32_t day = v % 100, month = v / 100 % 100, year = v / 10000;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year == 0) {
        text[0] = 0;
        return 0;
    }
    TwoDigits(text, month);
    text[2] = '/';
    TwoDigits(text + 3, day);
    text[5] = '/';
    TwoDigits(text + 6, year % 100);
    text[8] = 0;
    return 1;
}

int32_t ReadDocumentInfo(BufferedReader* r, uint16_t mode, FilterInstance* in) {
    uint32_t start = ReaderTell(r);
    int32_t headerLength = ReadU16(r);
    ReaderSkip(r, headerLength + 2);
    int32_t flag = ReadByte(r);
    if (mode != kEmitMode) {
        ReaderSeek(r, int32_t(start), kFromStart);
        return flag;
    }
    if (headerLength < 0 || flag < 0) return 0;
    ReaderSkip(r, 4);
    EmitFixedPart(r, in);
    return 0;
}

void ReadVersionList(BufferedReader* r, FilterInstance* in) {
    ReadU16(r);
    int32_t count = ReadU16(r);
    for (int32_t i = 0; i < count; ++i) {
        if (CountedProperty(r, in, kVersionFirstText) == Read::kEnded) return;
        if (CountedProperty(r, in, kVersionSecondText) == Read::kEnded) return;
        ReaderSkip(r, 33);
        DateProperty(r, in, kVersionDate);
        ReadU32(r);
    }
}

}  // namespace sdc::calc
