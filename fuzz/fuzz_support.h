// What both fuzz targets share: the instrumented filter, a host that answers
// OutBreak as the input says, and the checks every run must pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/driver/filter_library.h"
#include "host/sinks/output_sink.h"
#include "host/sinks/trace_sink.h"

namespace sdc::fuzz {

// Loaded once, before the first input, so that its coverage counters are
// known to libFuzzer from the start.
const host::FilterLibrary& Filter();

// Prints what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

// Forwards every call to a trace sink and decides the answers to OutBreak:
// a stop request after every nth cell, and at sheet ends when asked.
class AnsweringSink final : public host::OutputSink {
public:
    AnsweringSink(std::string& trace, uint32_t stopEveryCell, bool stopAtSheetEnd)
        : trace_(trace), stopEveryCell_(stopEveryCell), stopAtSheetEnd_(stopAtSheetEnd) {}

    uint64_t calls = 0;

    int32_t outChar(int32_t code) override { return ++calls, trace_.outChar(code); }
    int32_t outSpecialChar(int32_t code) override { return ++calls, trace_.outSpecialChar(code); }
    int32_t outBreak(int32_t kind, int32_t zero) override;
    int32_t outColumnListBegin() override { return ++calls, trace_.outColumnListBegin(); }
    int32_t outColumnListEnd() override { return ++calls, trace_.outColumnListEnd(); }
    int32_t outSectionType(int32_t type, int32_t flag, int32_t zero) override {
        return ++calls, trace_.outSectionType(type, flag, zero);
    }
    int32_t outSectionName(const char* name) override { return ++calls, trace_.outSectionName(name); }
    int32_t outTableInfo(const uint32_t* info) override { return ++calls, trace_.outTableInfo(info); }
    int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy) override {
        return ++calls, trace_.outTagBegin(tag, item, itemCopy);
    }
    int32_t outTagEnd(uint32_t tag, int32_t item) override { return ++calls, trace_.outTagEnd(tag, item); }
    int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) override {
        return ++calls, trace_.outColumnLabel(codes, characterSet, count, word);
    }
    int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind) override {
        return ++calls, trace_.outColumnSetting(setting, word, kind);
    }
    int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) override {
        return ++calls, trace_.outSkipCells(count, a, b, c);
    }
    int32_t outTextCell(int32_t a, int32_t b, int32_t c) override { return ++calls, trace_.outTextCell(a, b, c); }
    int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind) override {
        return ++calls, trace_.outDataCell(kind, zero, subKind);
    }
    int32_t outDataValue(int32_t kind, int32_t zero, const void* value) override {
        return ++calls, trace_.outDataValue(kind, zero, value);
    }
    int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) override {
        return ++calls, trace_.outSetAttribute(attribute, value, a, b);
    }
    int32_t outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) override {
        return ++calls, trace_.outExtension(number, values, count, text);
    }
    void entryResult(host::EntryPoint entry, int32_t result) override { trace_.entryResult(entry, result); }

    void flush() { trace_.flush(); }

private:
    host::TraceSink trace_;
    uint32_t stopEveryCell_;
    bool stopAtSheetEnd_;
    uint64_t cells_ = 0;
};

// Host memory state before a run, compared after it: every block freed and
// unlocked, no misuse.
struct HostMemoryMark {
    uint64_t live, locked, misuses;
    static HostMemoryMark Now();
    void CheckUnchanged() const;
};

// A run that produced more output calls than this from an input under the
// fuzzing size limit is treated as a runaway loop.
inline constexpr uint64_t kMostOutputCalls = 20'000'000;

// The sanitizer runtime is shared (the filter is a shared library), and the
// fuzzer's link puts the C++ library ahead of it; nothing of the C++ library
// allocates before the runtime starts, so the order does no harm.
#define SDC_FUZZ_ASAN_OPTIONS "verify_asan_link_order=0:detect_leaks=1"

}  // namespace sdc::fuzz
