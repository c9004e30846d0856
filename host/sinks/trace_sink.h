// The trace sink (docs/call-trace.md): one line per output call and per entry point result, in the
// project's fixed, diffable call-trace format. Output is buffered; a call
// allocates nothing (a string destination grows only when the buffer drains).
#pragma once

#include "host/sinks/output_sink.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace sdc::host {

// What the trace host answers. The defaults take control back at each sheet end.
struct TraceAnswers {
    int32_t sheetEndBreak = 1; // OutBreak kind 3
    int32_t cellEndBreak = 0;  // OutBreak kind 4; 1 asks the filter to stop after every cell
    int32_t otherBreaks = 0;   // OutBreak kinds 1 and 2
    int32_t otherRoutines = 0; // every routine but OutBreak
};

class TraceSink final : public OutputSink {
public:
    explicit TraceSink(std::FILE* out, TraceAnswers answers = {});
    explicit TraceSink(std::string& out, TraceAnswers answers = {});
    ~TraceSink() override; // flushes
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    // Hands the buffered lines to the destination; false after a write error.
    bool flush();
    bool failed() const { return failed_; }
    TraceAnswers& answers() { return answers_; }

    int32_t outChar(int32_t code) override;
    int32_t outSpecialChar(int32_t code) override;
    int32_t outBreak(int32_t kind, int32_t zero) override;
    int32_t outColumnListBegin() override;
    int32_t outColumnListEnd() override;
    int32_t outSectionType(int32_t type, int32_t flag, int32_t zero) override;
    int32_t outSectionName(const char* name) override;
    int32_t outTableInfo(const uint32_t* info) override;
    int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy) override;
    int32_t outTagEnd(uint32_t tag, int32_t item) override;
    int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) override;
    int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind) override;
    int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) override;
    int32_t outTextCell(int32_t a, int32_t b, int32_t c) override;
    int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind) override;
    int32_t outDataValue(int32_t kind, int32_t zero, const void* value) override;
    int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) override;
    int32_t outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) override;
    // OutText lines (by default), or the OutChar lines they stand for.
    void showTextCalls(bool shown) { showTexts_ = shown; }
    int32_t outText(const char* bytes, uint32_t count) override;
    void entryResult(EntryPoint entry, int32_t result) override;

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    void put(char c) {
        if (used_ == kBufferSize) flush();
        buffer_[used_++] = c;
    }
    void put(const char* text);
    void name(const char* routine) { put(routine); }
    void integer(int32_t value);   // " -12"
    void unsignedInteger(uint32_t value);
    void tag(uint32_t value);      // " 0xA0010004"
    void quoted(const char* text); // " \"text\"", bytes outside ASCII as \x and two hex digits; " null"
    void quoted(const char* bytes, uint32_t count); // the same for counted bytes
    void endLine() { put('\n'); }
    // A whole line of a routine whose arguments are all integers.
    template <class... Ints>
    void line(const char* routine, Ints... values) {
        name(routine);
        (integer(values), ...);
        endLine();
    }

    std::FILE* file_ = nullptr;
    std::string* text_ = nullptr;
    TraceAnswers answers_;
    uint32_t labelNumber_ = 0;
    bool showTexts_ = true;
    bool failed_ = false;
    size_t used_ = 0;
    char buffer_[kBufferSize];
};

} // namespace sdc::host
