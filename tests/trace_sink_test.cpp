// The trace format, rule by rule, and the trace host's answers.
#include "host/sinks/trace_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace sdc::host;

// Drives a TraceSink through its routines and compares the text it writes, and the values it
// answers, with literal expectations. Most tests go through traceOf, which gives the calls a sink
// of their own over an empty string and hands back the text once that sink is gone. The tables of
// cases compare the whole text, so a missing or extra line fails as well. Other tests look at the
// state a sink keeps between calls (the label counter, the configured answers, the buffer) and at
// writing to a file, where a write error has to be reported.
std::string traceOf(const std::function<void(TraceSink&)>& calls) {
    std::string text;
    {
        // The inner block ends the sink's life before the string is returned. The calls do not
        // flush, so the text has to be complete by the time the sink is destroyed.
        TraceSink sink(text);
        calls(sink);
    }
    return text;
}

// Passes the address of the double, as the routine takes raw bytes. The arguments 4 and 0 are
// fixed, so each line made here starts with "OutDataValue 4 0 ".
std::string valueLine(double value) {
    return traceOf([&](TraceSink& s) { s.outDataValue(4, 0, &value); });
}

TEST(TraceSink, EachRuleOfTheFormat) {
    const uint32_t info[3] = {12, 7, 1};
    // 4000000000 is above the largest int32_t, 2147483647. Printed as a signed number it would
    // read -294967296, so this row tells the two readings apart.
    const uint32_t bigInfo[3] = {12, 4000000000u, 1};
    const int32_t item = 38, negativeItem = -5;
    const uint16_t letters[2] = {'A', 'A'};
    const uint16_t special[3] = {0x00E9, 0x1F, 0xABCD};
    uint32_t word = 0;
    // The expected text is everything the calls write. An empty string, as for the tell and seek
    // results, therefore demands that no line is written at all.
    struct Case {
        const char* rule;
        std::function<void(TraceSink&)> calls;
        std::string expected;
    } cases[] = {
        {"plain integers", [](TraceSink& s) { s.outChar(65); }, "OutChar 65\n"},
        {"integers are signed", [](TraceSink& s) { s.outChar(-1); }, "OutChar -1\n"},
        {"extremes", [](TraceSink& s) { s.outSkipCells(INT32_MIN, INT32_MAX, 0, -0); },
         "OutSkipCells -2147483648 2147483647 0 0\n"},
        {"special char", [](TraceSink& s) { s.outSpecialChar(13); }, "OutSpecialChar 13\n"},
        {"break", [](TraceSink& s) { s.outBreak(4, 0); }, "OutBreak 4 0\n"},
        {"no arguments", [](TraceSink& s) { s.outColumnListBegin(), s.outColumnListEnd(); },
         "OutColumnListBegin\nOutColumnListEnd\n"},
        {"section type", [](TraceSink& s) { s.outSectionType(1, 0, 0); }, "OutSectionType 1 0 0\n"},
        {"section name", [](TraceSink& s) { s.outSectionName("Sheet1"); }, "OutSectionName \"Sheet1\"\n"},
        {"empty section name", [](TraceSink& s) { s.outSectionName(""); }, "OutSectionName \"\"\n"},
        {"quote and backslash escaped", [](TraceSink& s) { s.outSectionName("a\"b\\c"); },
         "OutSectionName \"a\\\"b\\\\c\"\n"},
        {"other bytes as lower-case \\x", [](TraceSink& s) { s.outSectionName("\x01 \x7f\xe9~"); },
         "OutSectionName \"\\x01 \\x7f\\xe9~\"\n"},
        {"table info", [&](TraceSink& s) { s.outTableInfo(info); }, "OutTableInfo 12 7 1\n"},
        {"table info fields are unsigned", [&](TraceSink& s) { s.outTableInfo(bigInfo); },
         "OutTableInfo 12 4000000000 1\n"},
        {"tag with copy", [&](TraceSink& s) { s.outTagBegin(0xA0010004u, 38, &item); },
         "OutTagBegin 0xA0010004 38 *38\n"},
        {"tag with null copy", [](TraceSink& s) { s.outTagBegin(0x201C0000u, 3, nullptr); },
         "OutTagBegin 0x201C0000 3 null\n"},
        {"copy is shown as it is", [&](TraceSink& s) { s.outTagBegin(0xA0100000u, 1, &negativeItem); },
         "OutTagBegin 0xA0100000 1 *-5\n"},
        {"small tag keeps eight digits", [](TraceSink& s) { s.outTagEnd(0xAu, 0); }, "OutTagEnd 0x0000000A 0\n"},
        {"tag end item all ones", [](TraceSink& s) { s.outTagEnd(0xA0010004u, int32_t(0xFFFFFFFF)); },
         "OutTagEnd 0xA0010004 -1\n"},
        {"column label", [&](TraceSink& s) { s.outColumnLabel(letters, 0x30100, 2, &word); },
         "OutColumnLabel \"AA\" 196864 2\n"},
        {"label shows only count codes", [&](TraceSink& s) { s.outColumnLabel(letters, 0x30100, 1, &word); },
         "OutColumnLabel \"A\" 196864 1\n"},
        {"label codes outside ASCII as \\u", [&](TraceSink& s) { s.outColumnLabel(special, 0x30100, 3, &word); },
         "OutColumnLabel \"\\u00e9\\u001f\\uabcd\" 196864 3\n"},
        {"column setting", [](TraceSink& s) { s.outColumnSetting(1285, 1, 2); }, "OutColumnSetting 1285 1 2\n"},
        {"text cell", [](TraceSink& s) { s.outTextCell(0, 0, 0); }, "OutTextCell 0 0 0\n"},
        {"data cell", [](TraceSink& s) { s.outDataCell(2, 0, 3); }, "OutDataCell 2 0 3\n"},
        {"set attribute", [](TraceSink& s) { s.outSetAttribute(84, 2, 0, 0); }, "OutSetAttribute 84 2 0 0\n"},
        {"open result", [](TraceSink& s) { s.entryResult(EntryPoint::StreamOpen, 11); }, "= VwStreamOpen 11\n"},
        {"section result", [](TraceSink& s) { s.entryResult(EntryPoint::StreamSection, 0); },
         "= VwStreamSection 0\n"},
        {"read result", [](TraceSink& s) { s.entryResult(EntryPoint::StreamRead, -3); }, "= VwStreamRead -3\n"},
        {"tell and seek results are not shown",
         [](TraceSink& s) { s.entryResult(EntryPoint::StreamTell, 0), s.entryResult(EntryPoint::StreamSeek, 0); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(traceOf(c.calls), c.expected);
    }
}

// The eight bytes are shown from the lowest address up: 1.0 is 0x3FF0000000000000, so its line
// ends the hex with f03f. The decimal text has up to 17 significant digits, which turns 0.1 into
// 0.10000000000000001 but leaves 1234.5678 short. For -0.0 only the sign bit is set, giving a last
// byte of 80 and the text "-0".
TEST(TraceSink, DataValuesShowBytesInMemoryOrderAndTheDouble) {
    struct Case {
        double value;
        std::string expected;
    } cases[] = {
        {1.0, "OutDataValue 4 0 000000000000f03f 1\n"},
        {0.0, "OutDataValue 4 0 0000000000000000 0\n"},
        {-0.0, "OutDataValue 4 0 0000000000000080 -0\n"},
        {0.1, "OutDataValue 4 0 9a9999999999b93f 0.10000000000000001\n"},
        {1234.5678, "OutDataValue 4 0 adfa5c6d454a9340 1234.5678\n"},
        {-2.5, "OutDataValue 4 0 00000000000004c0 -2.5\n"},
        {1e300, "OutDataValue 4 0 9c7500883ce4377e 1.0000000000000001e+300\n"},
        {5e-324, "OutDataValue 4 0 0100000000000000 4.9406564584124654e-324\n"},
        {std::numeric_limits<double>::infinity(), "OutDataValue 4 0 000000000000f07f inf\n"},
        {-std::numeric_limits<double>::infinity(), "OutDataValue 4 0 000000000000f0ff -inf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(valueLine(c.value), c.expected);
    }
}

TEST(TraceSink, EveryNanIsWrittenNan) {
    // A quiet NaN, the same with the sign bit set, and one with only the lowest fraction bit set.
    // In each the exponent bits are all ones and the fraction is not zero, which is what makes a
    // NaN.
    for (uint64_t bits : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF0000000000001ull}) {
        double value;
        std::memcpy(&value, &bits, 8);
        const std::string line = valueLine(value);
        // The five characters compared include the space before the word, so a line that ended in
        // "-nan" would fail.
        EXPECT_EQ(line.substr(line.size() - 5), " nan\n") << line;
    }
}

TEST(TraceSink, DataValuePointerNeedNotBeAligned) {
    // The array starts on an 8-byte boundary, so bytes + 1 cannot be on one. The eight bytes from
    // there are six zeros, F0 and 3F, which is 1.0 again.
    alignas(8) unsigned char bytes[9] = {0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(traceOf([&](TraceSink& s) { s.outDataValue(4, 0, bytes + 1); }),
              "OutDataValue 4 0 000000000000f03f 1\n");
}

TEST(TraceSink, LabelNumbersStartAtOneInEachColumnList) {
    const uint16_t a = 'A';
    // The words start at 0, a number no label gets since counting begins at 1. A word the sink
    // failed to write would show up in the checks below.
    uint32_t words[5] = {};
    std::string text = traceOf([&](TraceSink& s) {
        s.outColumnListBegin();
        s.outColumnLabel(&a, 0x30100, 1, &words[0]);
        s.outColumnLabel(&a, 0x30100, 1, &words[1]);
        s.outColumnLabel(&a, 0x30100, 1, &words[2]);
        s.outColumnListEnd();
        s.outColumnListBegin();
        s.outColumnLabel(&a, 0x30100, 1, &words[3]);
        s.outColumnLabel(&a, 0x30100, 1, nullptr); // still counted
        s.outColumnLabel(&a, 0x30100, 1, &words[4]);
    });
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(words[3], 1u);
    // The label with the null pointer took number 2 without storing it, so the next one gets 3.
    EXPECT_EQ(words[4], 3u);
}

TEST(TraceSink, AnswersByDefaultAndWhenConfigured) {
    struct Case {
        const char* what;
        TraceAnswers answers;
        // kind1 to kind4 are the answers to outBreak for that first argument; other is the answer
        // of the routines that are not breaks. sheetEndBreak decides kind 3, cellEndBreak kind 4,
        // and otherBreaks both 1 and 2.
        int32_t kind1, kind2, kind3, kind4, other;
    } cases[] = {
        {"defaults: stop at each sheet end", {}, 0, 0, 1, 0, 0},
        {"stop after every cell", {.cellEndBreak = 1}, 0, 0, 1, 1, 0},
        {"never stop at a sheet end", {.sheetEndBreak = 0}, 0, 0, 0, 0, 0},
        {"everything else answers non-zero", {.otherBreaks = 7, .otherRoutines = 9}, 7, 7, 1, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        TraceSink sink(text, c.answers);
        EXPECT_EQ(sink.outBreak(1, 0), c.kind1);
        EXPECT_EQ(sink.outBreak(2, 0), c.kind2);
        EXPECT_EQ(sink.outBreak(3, 0), c.kind3);
        EXPECT_EQ(sink.outBreak(4, 0), c.kind4);
        // outChar, outSectionName and outColumnLabel stand in for the remaining routines: all
        // three must give the otherRoutines answer, whatever the breaks are set to.
        EXPECT_EQ(sink.outChar(1), c.other);
        EXPECT_EQ(sink.outSectionName("x"), c.other);
        const uint16_t a = 'A';
        uint32_t word;
        EXPECT_EQ(sink.outColumnLabel(&a, 0, 1, &word), c.other);
    }
}

TEST(TraceSink, LongOutputPassesThroughTheBufferIntact) {
    // More than the internal buffer, with a line longer than it.
    const std::string longName(100000, 'n');
    std::string text = traceOf([&](TraceSink& s) {
        // These lines come to 268,890 characters, so the buffer has to be emptied many times,
        // often in the middle of a run of short lines, before the long name arrives.
        for (int i = 0; i < 20000; ++i) s.outChar(i);
        s.outSectionName(longName.c_str());
    });
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += "OutChar " + std::to_string(i) + "\n";
    expected += "OutSectionName \"" + longName + "\"\n";
    EXPECT_EQ(text, expected);
}

TEST(TraceSink, WritesToAFileAndReportsWriteErrors) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The file is read and closed after the sink is gone, so the sink must leave the handle
        // open. The flush comes first because the same handle is then rewound and read.
        TraceSink sink(file);
        sink.outChar(65);
        EXPECT_TRUE(sink.flush());
    }
    std::rewind(file);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "OutChar 65\n");
    std::fclose(file);

    std::FILE* full = std::fopen("/dev/full", "w");
    // The skip comes after the ordinary file has been checked, so systems without the device still
    // run that half.
    if (!full) GTEST_SKIP() << "no /dev/full";
    {
        TraceSink sink(full);
        sink.outChar(1);
        // The device refuses data only when it is really written, so the flush is where the error
        // must show. failed() must still report it afterwards.
        EXPECT_FALSE(sink.flush());
        EXPECT_TRUE(sink.failed());
    }
    std::fclose(full);
}

} // namespace
