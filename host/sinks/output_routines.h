// The C output routines the host registers with VwSetSoRtn. Each has exactly
// the signature of its typedef in filter_abi.h, takes its RoutineTarget from
// user1, checks that user2 came back unchanged and calls the sink directly.
#pragma once

#include "host/sinks/output_sink.h"
#include "interface/filter_abi.h"

#include <cstdint>
#include <span>

namespace sdc::host {

struct HostOutputRoutine {
    uint16_t number;
    const char* name;
    OutputRoutine routine;
};

// Where the routines send the filter's calls. On the way they note what the
// driver's stop rules need, so that no second layer has to stand between the
// filter and the sink: a count of every call, and the few calls that end a
// sheet or the document or begin a section.
struct RoutineTarget {
    explicit RoutineTarget(OutputSink& target) : sink(&target) {}
    OutputSink* sink;
    uint64_t calls = 0;       // output calls, over the target's life
    bool documentEnd = false; // OutBreak kind 2
    bool sheetEnd = false;    // OutBreak kind 3
    bool sectionType = false; // OutSectionType
};

// Every routine this host offers, in routine number order, calling the sink
// through its virtual functions.
std::span<const HostOutputRoutine> hostOutputRoutines();

// The name of an extension routine this host offers, for a trace line; null
// for any other number.
const char* extensionRoutineName(uint16_t number);

// The same routines for a sink of one final type, calling its functions
// without the virtual table (and inlining them where they are short). A sink
// hands them out from OutputSink::outputRoutines; they must only ever see a
// target whose sink is a Sink.
template <class Sink>
std::span<const HostOutputRoutine> outputRoutinesFor();

// The user words the host hands to VwSetUser for a target.
uint64_t userWord1For(RoutineTarget& target);
uint64_t userWord2For(RoutineTarget& target);

// Output calls whose user2 did not match user1 (the call is still forwarded).
uint64_t userWordMismatches();

namespace routines {

// user2 is derived from user1 so that a filter that drops, swaps or alters
// the user words is noticed.
inline constexpr uint64_t kUser2Salt = 0x5A5A'C0DE'5A5A'C0DEull;
[[gnu::cold]] void noteMismatch();

inline RoutineTarget& targetOf(uint64_t user1, uint64_t user2) {
    if ((user1 ^ kUser2Salt) != user2) [[unlikely]]
        noteMismatch();
    auto& target = *reinterpret_cast<RoutineTarget*>(user1);
    ++target.calls;
    return target;
}

template <class Sink>
struct For {
    static Sink& sinkOf(uint64_t u1, uint64_t u2) { return static_cast<Sink&>(*targetOf(u1, u2).sink); }

    // The routine called for every byte of a text: a mismatch of the user
    // words is noted out of line, so that the usual way saves no register.
    static int32_t outChar(int32_t code, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outCharNotingMismatch(code, u1, u2);
        auto& target = *reinterpret_cast<RoutineTarget*>(u1);
        ++target.calls;
        return static_cast<Sink&>(*target.sink).outChar(code);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outCharNotingMismatch(int32_t code, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outChar(code);
    }
    // The routines of every cell likewise: a mismatch goes out of line whole.
    static Sink& matchedSink(uint64_t u1) {
        auto& target = *reinterpret_cast<RoutineTarget*>(u1);
        ++target.calls;
        return static_cast<Sink&>(*target.sink);
    }
    static int32_t outSpecialChar(int32_t code, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outSpecialCharNotingMismatch(code, u1, u2);
        return matchedSink(u1).outSpecialChar(code);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outSpecialCharNotingMismatch(int32_t code, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outSpecialChar(code);
    }
    static int32_t outBreak(int32_t kind, int32_t zero, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outBreakNotingMismatch(kind, zero, u1, u2);
        return breakOn(*reinterpret_cast<RoutineTarget*>(u1), kind, zero);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outBreakNotingMismatch(int32_t kind, int32_t zero, uint64_t u1,
                                                                       uint64_t u2) {
        (void)u2;
        noteMismatch();
        return breakOn(*reinterpret_cast<RoutineTarget*>(u1), kind, zero);
    }
    static int32_t breakOn(RoutineTarget& target, int32_t kind, int32_t zero) {
        ++target.calls;
        if (kind == kBreakDocumentEnd) target.documentEnd = true;
        if (kind == kBreakSheetEnd) target.sheetEnd = true;
        return static_cast<Sink&>(*target.sink).outBreak(kind, zero);
    }
    static int32_t outColumnListBegin(uint64_t u1, uint64_t u2) { return sinkOf(u1, u2).outColumnListBegin(); }
    static int32_t outColumnListEnd(uint64_t u1, uint64_t u2) { return sinkOf(u1, u2).outColumnListEnd(); }
    static int32_t outSectionType(int32_t type, int32_t flag, int32_t zero, uint64_t u1, uint64_t u2) {
        RoutineTarget& target = targetOf(u1, u2);
        target.sectionType = true;
        return static_cast<Sink&>(*target.sink).outSectionType(type, flag, zero);
    }
    static int32_t outSectionName(const char* name, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outSectionName(name);
    }
    static int32_t outTableInfo(const uint32_t* info, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outTableInfo(info);
    }
    static int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outTagBegin(tag, item, itemCopy);
    }
    static int32_t outTagEnd(uint32_t tag, int32_t item, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outTagEnd(tag, item);
    }
    static int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word,
                                  uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outColumnLabel(codes, characterSet, count, word);
    }
    static int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outColumnSetting(setting, word, kind);
    }
    static int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outSkipCells(count, a, b, c);
    }
    static int32_t outTextCell(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outTextCellNotingMismatch(a, b, c, u1, u2);
        return matchedSink(u1).outTextCell(a, b, c);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outTextCellNotingMismatch(int32_t a, int32_t b, int32_t c, uint64_t u1,
                                                                          uint64_t u2) {
        return sinkOf(u1, u2).outTextCell(a, b, c);
    }
    static int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outDataCellNotingMismatch(kind, zero, subKind, u1, u2);
        return matchedSink(u1).outDataCell(kind, zero, subKind);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outDataCellNotingMismatch(int32_t kind, int32_t zero, int32_t subKind,
                                                                          uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outDataCell(kind, zero, subKind);
    }
    static int32_t outDataValue(int32_t kind, int32_t zero, const void* value, uint64_t u1, uint64_t u2) {
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outDataValueNotingMismatch(kind, zero, value, u1, u2);
        return matchedSink(u1).outDataValue(kind, zero, value);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outDataValueNotingMismatch(int32_t kind, int32_t zero,
                                                                           const void* value, uint64_t u1,
                                                                           uint64_t u2) {
        return sinkOf(u1, u2).outDataValue(kind, zero, value);
    }
    static int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b, uint64_t u1,
                                   uint64_t u2) {
        return sinkOf(u1, u2).outSetAttribute(attribute, value, a, b);
    }

    static int32_t outText(const uint32_t* values, int32_t count, const char* text, uint64_t u1, uint64_t u2) {
        if (values == nullptr || count < 1 || text == nullptr) [[unlikely]]
            return 0;
        if ((u1 ^ kUser2Salt) != u2) [[unlikely]]
            return outTextNotingMismatch(text, values[0], u1, u2);
        return matchedSink(u1).outText(text, values[0]);
    }
    [[gnu::cold, gnu::noinline]] static int32_t outTextNotingMismatch(const char* text, uint32_t count, uint64_t u1,
                                                                      uint64_t u2) {
        return sinkOf(u1, u2).outText(text, count);
    }

    template <uint16_t number>
    static int32_t outExtension(const uint32_t* values, int32_t count, const char* text, uint64_t u1, uint64_t u2) {
        return sinkOf(u1, u2).outExtension(number, values, count, text);
    }

    // The casts below must not change a signature: each routine is checked
    // against its typedef first.
    template <class Typedef, Typedef routine>
    static OutputRoutine erased() {
        return reinterpret_cast<OutputRoutine>(routine);
    }

    static inline const HostOutputRoutine table[] = {
        {kOutChar, "OutChar", erased<OutCharFn, outChar>()},
        {kOutSpecialChar, "OutSpecialChar", erased<OutSpecialCharFn, outSpecialChar>()},
        {kOutBreak, "OutBreak", erased<OutBreakFn, outBreak>()},
        {kOutColumnListBegin, "OutColumnListBegin", erased<OutColumnListBeginFn, outColumnListBegin>()},
        {kOutColumnListEnd, "OutColumnListEnd", erased<OutColumnListEndFn, outColumnListEnd>()},
        {kOutSectionType, "OutSectionType", erased<OutSectionTypeFn, outSectionType>()},
        {kOutSectionName, "OutSectionName", erased<OutSectionNameFn, outSectionName>()},
        {kOutTableInfo, "OutTableInfo", erased<OutTableInfoFn, outTableInfo>()},
        {kOutTagBegin, "OutTagBegin", erased<OutTagBeginFn, outTagBegin>()},
        {kOutTagEnd, "OutTagEnd", erased<OutTagEndFn, outTagEnd>()},
        {kOutColumnLabel, "OutColumnLabel", erased<OutColumnLabelFn, outColumnLabel>()},
        {kOutColumnSetting, "OutColumnSetting", erased<OutColumnSettingFn, outColumnSetting>()},
        {kOutSkipCells, "OutSkipCells", erased<OutSkipCellsFn, outSkipCells>()},
        {kOutTextCell, "OutTextCell", erased<OutTextCellFn, outTextCell>()},
        {kOutDataCell, "OutDataCell", erased<OutDataCellFn, outDataCell>()},
        {kOutDataValue, "OutDataValue", erased<OutDataValueFn, outDataValue>()},
        {kOutSetAttribute, "OutSetAttribute", erased<OutSetAttributeFn, outSetAttribute>()},
        // The workbook extension calls, as named in a trace.
        {kOutSheetEntry, "OutSheetEntry", erased<OutExtensionFn, outExtension<kOutSheetEntry>>()},
        {kOutBooleanCell, "OutBooleanCell", erased<OutExtensionFn, outExtension<kOutBooleanCell>>()},
        {kOutFormula, "OutFormula", erased<OutExtensionFn, outExtension<kOutFormula>>()},
        {kOutColumnWidths, "OutColumnWidths", erased<OutExtensionFn, outExtension<kOutColumnWidths>>()},
        {kOutRowHeights, "OutRowHeights", erased<OutExtensionFn, outExtension<kOutRowHeights>>()},
        {kOutCellStyle, "OutCellStyle", erased<OutExtensionFn, outExtension<kOutCellStyle>>()},
        {kOutStyleRun, "OutStyleRun", erased<OutExtensionFn, outExtension<kOutStyleRun>>()},
        {kOutMergedRange, "OutMergedRange", erased<OutExtensionFn, outExtension<kOutMergedRange>>()},
        {kOutNumberFormat, "OutNumberFormat", erased<OutExtensionFn, outExtension<kOutNumberFormat>>()},
        {kOutColumnFlags, "OutColumnFlags", erased<OutExtensionFn, outExtension<kOutColumnFlags>>()},
        {kOutRowFlags, "OutRowFlags", erased<OutExtensionFn, outExtension<kOutRowFlags>>()},
        {kOutCellLeftOut, "OutCellLeftOut", erased<OutExtensionFn, outExtension<kOutCellLeftOut>>()},
        {kOutSheetsPastIndex, "OutSheetsPastIndex", erased<OutExtensionFn, outExtension<kOutSheetsPastIndex>>()},
        {kOutReadStopped, "OutReadStopped", erased<OutExtensionFn, outExtension<kOutReadStopped>>()},
        {kOutNumberFormatSection, "OutNumberFormatSection",
         erased<OutExtensionFn, outExtension<kOutNumberFormatSection>>()},
        {kOutFormatLanguage, "OutFormatLanguage", erased<OutExtensionFn, outExtension<kOutFormatLanguage>>()},
        {kOutSheetName, "OutSheetName", erased<OutExtensionFn, outExtension<kOutSheetName>>()},
        {kOutTextRun, "OutTextRun", erased<OutExtensionFn, outExtension<kOutTextRun>>()},
        {kOutDrawingObject, "OutDrawingObject", erased<OutExtensionFn, outExtension<kOutDrawingObject>>()},
        {kOutChartRange, "OutChartRange", erased<OutExtensionFn, outExtension<kOutChartRange>>()},
        {kOutText, "OutText", erased<OutExtensionFn, outText>()},
    };
};

} // namespace routines

template <class Sink>
std::span<const HostOutputRoutine> outputRoutinesFor() {
    return routines::For<Sink>::table;
}

} // namespace sdc::host
