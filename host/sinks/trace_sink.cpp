/*
 * Writes output calls and entry point results as lines of text. A routine puts its name and
 * arguments character by character into a fixed buffer inside the object, ends the line, and
 * returns a number taken from answers_, which is how the trace steers its caller. The buffer
 * drains to the string or the file when it is full, wherever that falls in a line, so the
 * destination is complete only after flush() or the destructor. The label number is the one piece
 * of state carried from call to call that shows up in the results.
 */
#include "host/sinks/trace_sink.h"

#include "host/sinks/output_routines.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace sdc::host {

namespace {

// For bytes and character codes. tag() keeps its own uppercase digits, and traces compare equal
// only while each place keeps its case.
constexpr char kHexLower[] = "0123456789abcdef";

} // namespace

// The file is borrowed: the sink flushes it but does not close it, so it must stay open until the
// sink is gone.
TraceSink::TraceSink(std::FILE* out, TraceAnswers answers) : file_(out), answers_(answers) {}

TraceSink::TraceSink(std::string& out, TraceAnswers answers) : text_(&out), answers_(answers) {}

// The result of this last flush is lost. A caller who must know about write errors calls flush()
// first and looks at its answer.
TraceSink::~TraceSink() {
    flush();
}

// A failure sticks: once failed_ is set, later calls return false even if their own write
// succeeds.
bool TraceSink::flush() {
    if (used_) {
        if (text_) {
            text_->append(buffer_, used_);
        } else if (file_ && std::fwrite(buffer_, 1, used_, file_) != used_) {
            failed_ = true;
        }
        // Emptied even after a short write, which drops those bytes. put() stores its character
        // right after calling flush() and relies on the room.
        used_ = 0;
    }
    if (file_ && std::fflush(file_) != 0) failed_ = true;
    return !failed_;
}

// The text must not be null. Each character goes through the single-character put(), so a text
// longer than the room left is split across two drains.
void TraceSink::put(const char* text) {
    while (*text) put(*text++);
}

// The longest value, -2147483648, takes 11 characters, so 16 are enough. to_chars writes no
// terminating zero, hence the loop up to the end it returns.
void TraceSink::integer(int32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(' ');
    for (char* p = digits; p != end; ++p) put(*p);
}

void TraceSink::unsignedInteger(uint32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(' ');
    for (char* p = digits; p != end; ++p) put(*p);
}

// Eight digits with leading zeros, taken from the top four bits down: 0x2A is written as
// 0x0000002A.
void TraceSink::tag(uint32_t value) {
    static constexpr char kHexUpper[] = "0123456789ABCDEF";
    put(" 0x");
    for (int shift = 28; shift >= 0; shift -= 4) put(kHexUpper[(value >> shift) & 0xF]);
}

int32_t TraceSink::outChar(int32_t code) {
    // line() puts a space before each integer, so code 65 gives "OutChar 65".
    line("OutChar", code);
    return answers_.otherRoutines;
}

int32_t TraceSink::outSpecialChar(int32_t code) {
    line("OutSpecialChar", code);
    return answers_.otherRoutines;
}

// The answer depends on the kind alone. A kind that is neither a sheet end nor a cell end, even an
// unknown one, gets otherBreaks.
int32_t TraceSink::outBreak(int32_t kind, int32_t zero) {
    line("OutBreak", kind, zero);
    if (kind == kBreakSheetEnd) return answers_.sheetEndBreak;
    if (kind == kBreakCellEnd) return answers_.cellEndBreak;
    return answers_.otherBreaks;
}

int32_t TraceSink::outColumnListBegin() {
    labelNumber_ = 0; // labels are numbered within each column list
    name("OutColumnListBegin");
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outColumnListEnd() {
    name("OutColumnListEnd");
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outSectionType(int32_t type, int32_t flag, int32_t zero) {
    line("OutSectionType", type, flag, zero);
    return answers_.otherRoutines;
}

// Keeps null apart from empty: a null pointer gives the bare word null, an empty text gives two
// quotes.
void TraceSink::quoted(const char* text) {
    if (!text) {
        put(" null");
        return;
    }
    quoted(text, uint32_t(std::strlen(text)));
}

// The count decides the length, so zero bytes inside the text are kept. A hex escape has two
// digits even for small values, so a digit that follows cannot be taken for part of it: the bytes
// 41 22 0A come out as "A\"\x0a".
void TraceSink::quoted(const char* bytes, uint32_t count) {
    put(" \"");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (const auto* end = p + count; p != end; ++p) {
        if (*p == '"' || *p == '\\') {
            put('\\');
            put(char(*p));
        } else if (*p >= 0x20 && *p <= 0x7E) {
            put(char(*p));
        } else {
            put("\\x");
            put(kHexLower[*p >> 4]);
            put(kHexLower[*p & 0xF]);
        }
    }
    put('"');
}

int32_t TraceSink::outSectionName(const char* text) {
    name("OutSectionName");
    quoted(text);
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outTableInfo(const uint32_t* info) {
    name("OutTableInfo");
    if (!info) {
        put(" null");
    } else {
        // A table info that is not null must hold at least three words.
        for (int i = 0; i < 3; ++i) unsignedInteger(info[i]);
    }
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outTagBegin(uint32_t tagValue, int32_t item, const int32_t* itemCopy) {
    name("OutTagBegin");
    tag(tagValue);
    integer(item);
    if (itemCopy) {
        // Written out here because integer() would put a space after the star: a copy of 7 reads
        // "*7". Both the item and its copy are shown, so a difference between them is visible.
        put(" *");
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, *itemCopy).ptr;
        for (char* p = digits; p != end; ++p) put(*p);
    } else {
        put(" null");
    }
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outTagEnd(uint32_t tagValue, int32_t item) {
    name("OutTagEnd");
    tag(tagValue);
    integer(item);
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) {
    name("OutColumnLabel");
    put(" \"");
    for (int32_t i = 0; codes && i < count; ++i) {
        const uint16_t code = codes[i];
        if (code >= 0x20 && code <= 0x7E) {
            put(char(code));
        } else {
            put("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) put(kHexLower[(code >> shift) & 0xF]);
        }
    }
    put('"');
    integer(characterSet);
    integer(count);
    endLine();
    // Counted even when the caller passes no place for the number, so later labels keep theirs.
    // The first label after OutColumnListBegin gets 1.
    ++labelNumber_;
    if (word) *word = labelNumber_;
    return answers_.otherRoutines;
}

int32_t TraceSink::outColumnSetting(int32_t setting, uint32_t word, int32_t kind) {
    // The word is shown as a signed number: 0xFFFFFFFF reads -1.
    line("OutColumnSetting", setting, int32_t(word), kind);
    return answers_.otherRoutines;
}

int32_t TraceSink::outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) {
    line("OutSkipCells", count, a, b, c);
    return answers_.otherRoutines;
}

int32_t TraceSink::outTextCell(int32_t a, int32_t b, int32_t c) {
    line("OutTextCell", a, b, c);
    return answers_.otherRoutines;
}

int32_t TraceSink::outDataCell(int32_t kind, int32_t zero, int32_t subKind) {
    line("OutDataCell", kind, zero, subKind);
    return answers_.otherRoutines;
}

int32_t TraceSink::outDataValue(int32_t kind, int32_t zero, const void* value) {
    name("OutDataValue");
    integer(kind);
    integer(zero);
    if (!value) {
        put(" null");
    } else {
        unsigned char bytes[8];
        // Copied because the pointer may not be aligned for a double. Eight bytes are read
        // whatever the kind, so that many must be readable.
        std::memcpy(bytes, value, 8);
        put(' ');
        // The bytes are shown in memory order, then once more as a double. On a little-endian
        // machine 1.0 reads "000000000000f03f 1".
        for (unsigned char b : bytes) {
            put(kHexLower[b >> 4]);
            put(kHexLower[b & 0xF]);
        }
        double number;
        std::memcpy(&number, bytes, 8);
        put(' ');
        // Spelled out by hand because C libraries differ in how they print these. The sign of a
        // NaN is not written, but the bytes before it still show it.
        if (std::isnan(number)) {
            put("nan");
        } else if (std::isinf(number)) {
            put(number < 0 ? "-inf" : "inf");
        } else {
            char text[40];
            // 17 significant digits are enough to get the same double back: 0.1 reads
            // 0.10000000000000001. The longest result, with sign, point and a three-digit
            // exponent, is 24 characters, well within the array.
            std::snprintf(text, sizeof text, "%.17g", number);
            put(text);
        }
    }
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) {
    line("OutSetAttribute", attribute, value, a, b);
    return answers_.otherRoutines;
}

// A number without a known routine name is written as OutExtension and the number. Unlike a
// section name, a null text leaves nothing on the line, and null values are skipped whatever the
// count says.
int32_t TraceSink::outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) {
    const char* routine = extensionRoutineName(number);
    if (routine) {
        name(routine);
    } else {
        put("OutExtension");
        unsignedInteger(number);
    }
    for (int32_t i = 0; values && i < count; ++i) unsignedInteger(values[i]);
    if (text) quoted(text);
    endLine();
    return answers_.otherRoutines;
}

int32_t TraceSink::outText(const char* bytes, uint32_t count) {
    // With text lines off, the base class handles the bytes and its answer is returned instead of
    // otherRoutines.
    if (!showTexts_) return OutputSink::outText(bytes, count);
    name("OutText");
    unsignedInteger(count);
    quoted(bytes, count);
    endLine();
    return answers_.otherRoutines;
}

void TraceSink::entryResult(EntryPoint entry, int32_t result) {
    // Only the three document entry points appear in a trace.
    if (entry != EntryPoint::StreamOpen && entry != EntryPoint::StreamSection && entry != EntryPoint::StreamRead)
        return;
    // The equals sign sets a result apart from the lines of output calls, which begin with a
    // routine name.
    put("= ");
    put(entryPointName(entry));
    integer(result);
    endLine();
}

} // namespace sdc::host
