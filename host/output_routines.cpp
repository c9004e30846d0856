/*
 * These plain functions take a filter's output calls and pass them to an OutputSink. The last two
 * arguments of a routine are the user words: targetOf turns the first back into a RoutineTarget,
 * counts the call and compares the second with it, then the remaining arguments go to the target's
 * sink, whose result returns to the filter unchanged. The words come from userWord1For and
 * userWord2For and the routines from hostOutputRoutines. A target has to stay alive at its address
 * while a filter holds its words, because the first word is that address. The mismatch count is
 * shared by all targets of the process.
 */
#include "host/output_routines.h"

#include <atomic>

namespace sdc::host {

namespace {

// user2 is derived from user1 so that a filter that drops, swaps or alters
// the user words is noticed.
constexpr uint64_t kUser2Salt = 0x5A5A'C0DE'5A5A'C0DEull;
// It is atomic because targets on different threads share it. Relaxed order is enough, as no other
// data is published through it.
std::atomic<uint64_t> mismatches{0};

RoutineTarget& targetOf(uint64_t user1, uint64_t user2) {
    if ((user1 ^ kUser2Salt) != user2) [[unlikely]]
        mismatches.fetch_add(1, std::memory_order_relaxed);
    auto& target = *reinterpret_cast<RoutineTarget*>(user1);
    // A plain increment, unlike the shared count above, so the calls for one target must come from
    // one thread at a time.
    ++target.calls;
    return target;
}

OutputSink& sinkOf(uint64_t user1, uint64_t user2) {
    return *targetOf(user1, user2).sink;
}

int32_t outChar(int32_t code, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outChar(code);
}
int32_t outSpecialChar(int32_t code, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outSpecialChar(code);
}
int32_t outBreak(int32_t kind, int32_t zero, uint64_t u1, uint64_t u2) {
    RoutineTarget& target = targetOf(u1, u2);
    // The flags are set before the sink runs, so they stand whatever the sink returns. Nothing
    // here lowers them again.
    if (kind == 2) target.documentEnd = true;
    if (kind == 3) target.sheetEnd = true;
    return target.sink->outBreak(kind, zero);
}
int32_t outColumnListBegin(uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outColumnListBegin();
}
int32_t outColumnListEnd(uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outColumnListEnd();
}
int32_t outSectionType(int32_t type, int32_t flag, int32_t zero, uint64_t u1, uint64_t u2) {
    RoutineTarget& target = targetOf(u1, u2);
    target.sectionType = true;
    return target.sink->outSectionType(type, flag, zero);
}
int32_t outSectionName(const char* name, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outSectionName(name);
}
int32_t outTableInfo(const uint32_t* info, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outTableInfo(info);
}
int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outTagBegin(tag, item, itemCopy);
}
int32_t outTagEnd(uint32_t tag, int32_t item, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outTagEnd(tag, item);
}
int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word, uint64_t u1,
                       uint64_t u2) {
    return sinkOf(u1, u2).outColumnLabel(codes, characterSet, count, word);
}
int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outColumnSetting(setting, word, kind);
}
int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outSkipCells(count, a, b, c);
}
int32_t outTextCell(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outTextCell(a, b, c);
}
int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outDataCell(kind, zero, subKind);
}
int32_t outDataValue(int32_t kind, int32_t zero, const void* value, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outDataValue(kind, zero, value);
}
int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b, uint64_t u1, uint64_t u2) {
    return sinkOf(u1, u2).outSetAttribute(attribute, value, a, b);
}

// The casts below must not change a signature: each routine is checked
// against its typedef first.
template <class Typedef, Typedef routine>
OutputRoutine erased() {
    // OutputRoutine just carries the pointer through the table. The language allows a call only
    // through the routine's real type, so it has to be cast back before use.
    return reinterpret_cast<OutputRoutine>(routine);
}

// The compiler checks the typedef against the routine, but not the number or the name, so those
// have to be kept in step by hand when a row is added.
const HostOutputRoutine kRoutines[] = {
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
};

} // namespace

// The span refers to a static array and stays valid for the life of the process.
std::span<const HostOutputRoutine> hostOutputRoutines() {
    return kRoutines;
}

uint64_t userWord1For(RoutineTarget& target) {
    return reinterpret_cast<uint64_t>(&target);
}

// For a target at 0x1000 this gives 0x5A5AC0DE5A5AD0DE. If the filter hands back 0 instead,
// targetOf computes the same word from user1, finds it different and counts a mismatch.
uint64_t userWord2For(RoutineTarget& target) {
    return userWord1For(target) ^ kUser2Salt;
}

uint64_t userWordMismatches() {
    return mismatches.load(std::memory_order_relaxed);
}

// Without a default label, a compiler that checks switches over enums can report an entry point
// added without a name. A value outside the enum gives "?".
const char* entryPointName(EntryPoint entry) {
    switch (entry) {
    case EntryPoint::StreamOpen: return "VwStreamOpen";
    case EntryPoint::StreamSection: return "VwStreamSection";
    case EntryPoint::StreamRead: return "VwStreamRead";
    case EntryPoint::StreamTell: return "VwStreamTell";
    case EntryPoint::StreamSeek: return "VwStreamSeek";
    }
    return "?";
}

} // namespace sdc::host
