#include "calc/document_summary.h"

#include <cstring>

#include "calc/file_format.h"
#include "calc/output_calls.h"
#include "calc/text_output.h"
#include "storage/cursor.h"
#include "storage/host_options.h"

namespace sdc::calc {
namespace {

// The longest date text: "YYYY-MM-DDTHH:MM:SS" and a NUL.
constexpr uint32_t kStampTextSize = 20;
// A time no day has (its hours past 23): the stamp is its date alone.
constexpr uint32_t kNoTimeOfDay = 99999999;

// How dates and the editing time are written: by default MM/DD/YY and
// HH:MM:SS up to 12 hours; with full time stamps (host option 114) ISO 8601
// date and time, and the editing time with any number of hours.
struct Stamps {
    bool full;
};

// The summary stops at the first length or byte the end of the stream has
// cut: nothing after it is reported. A read that faults is such a cut, since
// the summary only moves back inside what it has read.

// Opens a property bracket when its first character arrives, so that a
// text cut before its first byte reports nothing.
struct Bracket {
    Session* in;
    int32_t property;
    bool open = false;
    void Bytes(const uint8_t* bytes, uint32_t count) {
        if (count == 0) return;
        if (!open) {
            out::TagBegin(in, SDC_TAG_PROPERTY, property, &property);
            open = true;
        }
        EmitPropertyText(in, bytes, count);
    }
    ~Bracket() {
        if (open) out::TagEnd(in, SDC_TAG_PROPERTY, SDC_TAG_END_UNNAMED);
    }
};

void ReportText(Session* in, int32_t property, const char* text) {
    Bracket b{in, property};
    b.Bytes(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

// Passes length bytes to the bracket, which opens with the first; false
// when one is missing (those before it are passed on).
bool CopyBytes(Cursor& c, Bracket& b, uint32_t length) {
    if (b.in->doc.textCalls == 0 || !Ok(c)) {
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t byte = uint8_t(Read8(c));
            if (!Ok(c)) return false;
            b.Bytes(&byte, 1);
        }
        return true;
    }
    uint8_t piece[kTextPiece];
    for (uint32_t left = length; left > 0;) {
        const uint32_t want = PieceOf(left);
        const uint32_t got = ReadUpTo(c, piece, want);
        b.Bytes(piece, got);
        if (got < want) return false;
        left -= got;
    }
    return true;
}

// Up to length bytes of a text inside an open bracket, as far as the stream goes.
void CopyInside(Cursor& c, Session* in, uint32_t length) {
    if (in->doc.textCalls == 0 || !Ok(c)) {
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t byte = uint8_t(Read8(c));
            if (!Ok(c)) return;
            EmitPropertyText(in, &byte, 1);
        }
        return;
    }
    uint8_t piece[kTextPiece];
    for (uint32_t left = length; left > 0;) {
        const uint32_t want = PieceOf(left);
        const uint32_t got = ReadUpTo(c, piece, want);
        EmitPropertyText(in, piece, got);
        if (got < want) return;
        left -= got;
    }
}

// A fixed text field: a length, then capacity bytes whatever the length says.
bool TextProperty(Cursor& c, Session* in, int32_t property, uint32_t capacity) {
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

void TwoDigits(char* at, uint32_t value) {
    at[0] = char('0' + value / 10 % 10);
    at[1] = char('0' + value % 10);
}

// A time value: hours * 1000000 + minutes * 10000 + seconds * 100 + hundredths.
struct TimeOfDay {
    uint32_t hours, minutes, seconds, hundredths;
};
TimeOfDay SplitTime(uint32_t v) { return {v / 1000000, v / 10000 % 100, v / 100 % 100, v % 100}; }

// Writes the digits of value, at least `least` of them (1 or 2), more as it
// needs; returns the end.
char* Digits(char* at, uint32_t value, int least) {
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (n < least) reversed[n++] = '0';
    while (n > 0) *at++ = reversed[--n];
    return at;
}

bool LeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A date value as ISO 8601, YYYY-MM-DD, and with the stamp's time when it is
// one, THH:MM:SS (hundredths left out). False for a day no calendar has.
bool FormatIsoStamp(uint32_t date, uint32_t time, char* text) {
    constexpr uint8_t kDaysIn[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t day = date % 100, month = date / 100 % 100, year = date / 10000;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDaysIn[month]) return false;
    if (month == 2 && day == 29 && !LeapYear(year)) return false;
    TwoDigits(text, year / 100);
    TwoDigits(text + 2, year % 100);
    text[4] = '-';
    TwoDigits(text + 5, month);
    text[7] = '-';
    TwoDigits(text + 8, day);
    text[10] = 0;
    TimeOfDay t = SplitTime(time);
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59) return true;
    text[10] = 'T';
    TwoDigits(text + 11, t.hours);
    text[13] = ':';
    TwoDigits(text + 14, t.minutes);
    text[16] = ':';
    TwoDigits(text + 17, t.seconds);
    text[19] = 0;
    return true;
}

// A stamp's date and time, reported as the property given; "never" reports nothing.
// A date whose time the stream cuts off is reported with full stamps as the
// date alone, and the time is not there to read otherwise either.
void StampDate(Cursor& c, Session* in, int32_t property, Stamps stamps) {
    uint32_t date = Read32(c);
    if (!Ok(c)) return;
    if (!stamps.full) {
        char text[9];
        if (date != kDateNever && FormatDateValue(date, text)) ReportText(in, property, text);
        Read32(c);
        return;
    }
    uint32_t time = Read32(c);
    if (!Ok(c)) time = kNoTimeOfDay;
    char text[kStampTextSize];
    if (date != kDateNever && FormatIsoStamp(date, time, text)) ReportText(in, property, text);
}

// A stamp: a text of capacity 31, a date, and its time.
bool Stamp(Cursor& c, Session* in, int32_t textProperty, int32_t dateProperty, Stamps stamps) {
    if (textProperty != 0) {
        if (!TextProperty(c, in, textProperty, 31)) return false;
    } else {
        Read16(c);
        if (!Ok(c)) return false;
        Skip(c, 31);
    }
    StampDate(c, in, dateProperty, stamps);
    return true;
}

// A user field: name and value, each a text of capacity 19. Reported only
// when the value is not empty, with the name in a nested bracket.
bool UserField(Cursor& c, Session* in, int32_t property) {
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
        CopyInside(c, in, nameLength);
        out::TagEnd(in, SDC_TAG_FIELD_NAME, SDC_TAG_END_UNNAMED);
    }
    if (Ok(c)) {
        SeekTo(c, valueField);
        valueLength = Read16(c);
        if (Ok(c)) CopyInside(c, in, valueLength);
        if (Ok(c)) SeekTo(c, valueField + 2 + kCapacity);
    }
    out::TagEnd(in, SDC_TAG_PROPERTY, SDC_TAG_END_UNNAMED);
    return Ok(c);
}

void TimeProperty(Cursor& c, Session* in, Stamps stamps) {
    TimeOfDay t = SplitTime(Read32(c));
    if (!Ok(c) || (t.hours > 12 && !stamps.full) || t.minutes > 59 || t.seconds > 59) return;
    char text[16];
    char* end = Digits(text, t.hours, 2);
    *end++ = ':';
    TwoDigits(end, t.minutes);
    end[2] = ':';
    TwoDigits(end + 3, t.seconds);
    end[5] = 0;
    ReportText(in, kPropertyEditingTime, text);
}

// Calc 3.1 and Calc 4 write one more 16-bit value, 0, before the editing
// time; Calc 5 does not, under the same stream version. The value is there
// when it reads 0 and the editing time and revision after it read as such
// (minutes, seconds and hundredths in range, a revision of at least 1).
// Without it, the same bytes are the editing time's low half, 0 only for a
// time that is a multiple of 65536 (0, 0:06:55.36, ...), and, for a time of
// 0, the revision and the next value, which then would have to read as a
// time and a revision too.
bool FillerBeforeEditingTime(Cursor& c) {
    uint32_t at = Tell(c);
    uint32_t filler = Read16(c);
    TimeOfDay t = SplitTime(Read32(c));
    uint32_t revision = Read16(c);
    bool there = Ok(c) && filler == 0 && t.minutes <= 59 && t.seconds <= 59 && revision != 0;
    ClearFault(c);  // the stream may end sooner without the value: read it again below
    SeekTo(c, at);
    return there;
}

bool NumberProperty(Cursor& c, Session* in) {
    uint32_t x = Read16(c);
    if (!Ok(c)) return false;
    char digits[10];
    const uint32_t count = uint32_t(Digits(digits, x, 1) - digits);
    int32_t cell = kPropertyRevision;
    out::TagBegin(in, SDC_TAG_PROPERTY, kPropertyRevision, &cell);
    EmitPropertyText(in, reinterpret_cast<const uint8_t*>(digits), count);
    out::TagEnd(in, SDC_TAG_PROPERTY, SDC_TAG_END_UNNAMED);
    return true;
}

// A counted text reported as the property given when not empty.
bool CountedProperty(Cursor& c, Session* in, int32_t property) {
    uint32_t length = Read16(c);
    if (!Ok(c)) return false;
    Bracket b{in, property};
    return CopyBytes(c, b, length);
}

bool EmitFixedPart(Cursor& c, Session* in, Stamps stamps) {
    if (!Stamp(c, in, kPropertyCreator, kPropertyCreated, stamps)) return false;
    if (!Stamp(c, in, kPropertyModifier, kPropertyModified, stamps)) return false;
    if (!Stamp(c, in, 0, kPropertyPrinted, stamps)) return false;
    constexpr struct { int32_t property; uint32_t capacity; } kTexts[] = {
        {kPropertyTitle, 63}, {kPropertySubject, 63}, {kPropertyComment, 255}, {kPropertyKeywords, 127}};
    for (const auto& t : kTexts) {
        if (!TextProperty(c, in, t.property, t.capacity)) return false;
    }
    for (int32_t field = 0; field < 4; ++field) {
        if (!UserField(c, in, kPropertyUserFirst + field)) return false;
    }
    for (int twice = 0; twice < 2; ++twice) {
        uint32_t length = Read16(c);
        if (!Ok(c)) return false;
        Skip(c, length);
    }
    Read32(c);  // a date and a time, not reported
    Read32(c);
    if (Ok(c) && FillerBeforeEditingTime(c)) Skip(c, 2);
    TimeProperty(c, in, stamps);
    return NumberProperty(c, in);
}

// The head before the properties: a counted title, two bytes, the flag byte.
uint32_t ReadFlag(Cursor& c) {
    uint32_t headerLength = Read16(c);
    Skip(c, uint64_t(headerLength) + kInfoBytesBeforeFlag);
    return Read8(c);
}

}  // namespace

bool FormatDateValue(uint32_t v, char* text) {
    uint32_t day = v % 100, month = v / 100 % 100, year = v / 10000;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year == 0) {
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

bool FormatDate(Cursor& c, char* text) {
    uint32_t v = Read32(c);
    if (!Ok(c)) {
        text[0] = 0;
        return false;
    }
    return FormatDateValue(v, text);
}

InfoHead CheckDocumentInfo(Cursor& c) {
    uint32_t back = Tell(c);
    uint32_t flag = ReadFlag(c);
    InfoHead head = !Ok(c) ? InfoHead::kCut : flag != 0 ? InfoHead::kProtected : InfoHead::kOpen;
    ClearFault(c);
    SeekTo(c, back);
    return head;
}

void ReadDocumentInfo(Cursor& c, Session* in) {
    ReadFlag(c);
    if (!Ok(c)) return;
    Skip(c, kInfoBytesAfterFlag);
    EmitFixedPart(c, in, Stamps{OptionOn(kOptionFullTimeStamps)});
}

void ReadVersionList(Cursor& c, Session* in) {
    Read16(c);
    uint32_t count = Read16(c);
    if (!Ok(c)) return;
    const Stamps stamps{OptionOn(kOptionFullTimeStamps)};
    for (uint32_t i = 0; i < count; ++i) {
        if (!CountedProperty(c, in, kPropertyVersionAuthor)) return;
        if (!CountedProperty(c, in, kPropertyVersionComment)) return;
        Skip(c, 33);
        StampDate(c, in, kPropertyVersionDate, stamps);
    }
}

}  // namespace sdc::calc
