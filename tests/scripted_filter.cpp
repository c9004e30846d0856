// A stand-in filter with the real one's exports and a scripted document, for
// testing the host side alone. Global state is fine here: tests run it on one
// thread.
#include "interface/filter_abi.h"
#include "tests/scripted_filter.h"

#include <cstdlib>
#include <cstring>

// Plays a filter whose document is made up from a script: VwStreamSection announces a sheet and
// VwStreamRead sends its cells, both through the routines the host has installed. The host must
// allocate an instance, then call VwLocalUp, which fills the routine table with a do-nothing
// routine, and only then VwSetSoRtn, since VwLocalUp wipes what was set before. The script and the
// counters belong to the library as a whole, so all instances share them.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// By default one sheet with one cell. A failSectionAt of 0 never matches, because section calls
// are counted from 1.
ScriptedFilterScript script = {0, 1, 1, 0, 0, 0, 0};
// The level starts at -1, which no uint16_t level can give, so a test can tell that VwGetRtns has
// not been called.
ScriptedFilterCounters counters = {-1, 0, 0, 0, 0};

// The save area must stay the first member: VwGetData and VwSetData copy sizeof(SaveData) bytes
// from and to the address of the instance itself.
struct Instance {
    SaveData save;
    OutputRoutine routines[kOutputRoutineLast + 1];
    uint64_t user1, user2;
    int32_t sectionCalls;
    int32_t sheet;   // sheet being read, -1 before the first
    int32_t cell;    // next cell of the sheet
    uint64_t silent; // silent reads done in this sheet
};

// Appends the two user values, which the routines take as their last arguments. The cast is
// unchecked, so Fn has to be the type that belongs to the number, and the table entry must not be
// null.
template <class Fn, class... Args>
int32_t call(Instance* in, int number, Args... args) {
    return reinterpret_cast<Fn>(in->routines[number])(args..., in->user1, in->user2);
}

// The arguments are mostly distinct fixed values, so that a mix-up shows in a trace; the code
// 0x100 does not fit in a byte and would be cut by a host that reads bytes. What the host stores
// in word during OutColumnLabel goes back to it in OutColumnSetting.
void emitEveryRoutine(Instance* in) {
    const int32_t item = 38;
    const uint32_t info[3] = {12, 7, 1};
    const uint16_t label[2] = {'A', 0x100};
    const double value = -2.5;
    uint32_t word = 0;
    call<OutCharFn>(in, kOutChar, 65);
    call<OutSpecialCharFn>(in, kOutSpecialChar, 289);
    call<OutColumnListBeginFn>(in, kOutColumnListBegin);
    call<OutColumnLabelFn>(in, kOutColumnLabel, label, SDC_CHARACTER_SET, 2, &word);
    call<OutColumnSettingFn>(in, kOutColumnSetting, 1285, word, 2);
    call<OutColumnListEndFn>(in, kOutColumnListEnd);
    call<OutTableInfoFn>(in, kOutTableInfo, info);
    call<OutTagBeginFn>(in, kOutTagBegin, SDC_TAG_PROPERTY, item, &item);
    call<OutTagEndFn>(in, kOutTagEnd, SDC_TAG_PROPERTY, -1);
    call<OutSkipCellsFn>(in, kOutSkipCells, 5, 0, 0, 0);
    call<OutTextCellFn>(in, kOutTextCell, 0, 0, 0);
    call<OutDataValueFn>(in, kOutDataValue, 4, 0, &value);
    call<OutSetAttributeFn>(in, kOutSetAttribute, 79, 1, 0, 0);
    call<OutBreakFn>(in, kOutBreak, 1, 0);
}

} // namespace

EXPORT const FilterIdentity soc_id_name = {1449, 121, "Scripted"};
// The leading zero byte makes this an empty string to C string functions; the text behind it is
// found only by looking past that byte.
static const char versionBytes[] = "\0KMZ_VER=9.8.7.6.0000000042";
EXPORT const char* const version = versionBytes;

// Copies the script, so the caller's may go away. It takes effect at once, for instances already
// open too.
EXPORT void ScriptedFilterConfigure(const ScriptedFilterScript* s) {
    script = *s;
}

EXPORT void ScriptedFilterCounters(ScriptedFilterCounters* c) {
    *c = counters;
}

// Also the default for unset output routines. Its 0 means "go on" to VwStreamRead, so without a
// host routine the cells run through to the end of the sheet.
EXPORT int32_t SODummy(void) {
    return 0;
}

EXPORT FilterInstance* VwAllocProc(void) {
    auto* in = static_cast<Instance*>(std::calloc(1, sizeof(Instance)));
    if (in) ++counters.liveInstances;
    return reinterpret_cast<FilterInstance*>(in);
}

EXPORT void VwFreeProc(FilterInstance* instance) {
    if (instance) --counters.liveInstances;
    std::free(instance);
}

EXPORT void VwLocalUp(uintptr_t value, uintptr_t* destination, FilterInstance* instance) {
    *destination = value;
    auto* in = reinterpret_cast<Instance*>(instance);
    for (auto& r : in->routines) r = reinterpret_cast<OutputRoutine>(&SODummy);
}

EXPORT void VwLocalDown(uintptr_t value, uintptr_t* destination) {
    *destination = value;
}

EXPORT void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    in->user1 = counters.user1 = user1;
    in->user2 = counters.user2 = user2;
}

// Numbers 0, 119, 120 and those past the last are ignored. A null routine puts the do-nothing one
// back, so the table never gets a null from here.
EXPORT void VwSetSoRtn(uint16_t number, OutputRoutine routine, FilterInstance* instance) {
    if (number == 0 || number == 119 || number == 120 || number > kOutputRoutineLast) return;
    reinterpret_cast<Instance*>(instance)->routines[number] =
        routine ? routine : reinterpret_cast<OutputRoutine>(&SODummy);
}

EXPORT void VwGetData(void* area, FilterInstance* instance) {
    std::memcpy(area, instance, sizeof(SaveData));
}

EXPORT void VwSetData(const void* area, FilterInstance* instance) {
    std::memcpy(instance, area, sizeof(SaveData));
}

// The saved position is just the index of the next cell, without the sheet. VwStreamSeek therefore
// returns to a place within whatever sheet is current.
EXPORT int32_t VwStreamTell(StreamHandle, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    in->save.streamPos = uint32_t(in->cell);
    return 0;
}

EXPORT int32_t VwStreamSeek(StreamHandle, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    in->cell = int32_t(in->save.streamPos);
    return 0;
}

EXPORT int32_t VwStreamOpen(StreamHandle, intptr_t, intptr_t, FileInfo* info, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    in->sectionCalls = 0;
    // VwStreamSection steps forward before it uses the number, so -1 makes the first call land on
    // sheet 0.
    in->sheet = -1;
    in->cell = 0;
    if (script.openResult != 0) return script.openResult;
    info->fileType = 121;
    info->characterSet = SDC_CHARACTER_SET;
    std::strcpy(info->displayName, "Scripted");
    return 0;
}

EXPORT void VwStreamClose(StreamHandle, FilterInstance*) {
    ++counters.closeCalls;
}

EXPORT int32_t VwStreamSection(StreamHandle, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    // A failing call leaves the sheet as it was. With failSectionAt 2, call 1 gives sheet 0, call
    // 2 fails and call 3 goes on with sheet 1.
    if (++in->sectionCalls == script.failSectionAt) return script.sectionResult;
    ++in->sheet;
    in->cell = 0;
    in->silent = 0;
    if (in->sheet >= script.sheets) {
        call<OutBreakFn>(in, kOutBreak, 2, 0);
        return 0;
    }
    call<OutSectionTypeFn>(in, kOutSectionType, 1, 0, 0);
    char name[16] = "Sheet";
    // One digit only, from 1 to 9; the tenth sheet (index 9) is named Sheet1 again.
    name[5] = char('1' + in->sheet % 9);
    call<OutSectionNameFn>(in, kOutSectionName, static_cast<const char*>(name));
    if (in->sheet == 0 && script.emitEveryRoutine) emitEveryRoutine(in);
    return 0;
}

EXPORT int32_t VwStreamRead(StreamHandle, FilterInstance* instance) {
    auto* in = reinterpret_cast<Instance*>(instance);
    if (in->silent < script.silentReads) {
        ++in->silent;
        return 0;
    }
    while (in->cell < script.cellsPerSheet) {
        const double value = in->cell + 1;
        // Step on before the output: if the host stops the read at the break below, the next read
        // starts with the following cell instead of repeating this one.
        ++in->cell;
        call<OutDataCellFn>(in, kOutDataCell, 0, 0, 0);
        call<OutDataValueFn>(in, kOutDataValue, 4, 0, &value);
        call<OutSpecialCharFn>(in, kOutSpecialChar, 13);
        // Only the low 16 bits of the answer count; if they are not zero, the read pauses here.
        if (call<OutBreakFn>(in, kOutBreak, 4, 0) & 0xFFFF) return 0;
    }
    // Kind 3 when another sheet follows, 2 at the end of the document: with two sheets, sheet 0
    // ends with 3 and sheet 1 with 2.
    call<OutBreakFn>(in, kOutBreak, in->sheet + 1 < script.sheets ? 3 : 2, 0);
    return 0;
}

EXPORT void VwStreamReadRecord(void) {}
EXPORT int32_t VwDoSpecial(void) {
    return 0;
}
EXPORT void VwGetSectionDataFunc(void) {}
EXPORT void VwSetSectionDataFunc(void) {}

EXPORT int32_t VwGetInfo(void* answer, uint16_t item) {
    if (item != 7) return 0;
    const uint16_t id = soc_id_name.filterId;
    std::memcpy(answer, &id, 2);
    return 1;
}

EXPORT void VwGetRtns(FilterRoutineTable* table, uint16_t level) {
    counters.lastLevel = level;
    // Done before the level is looked at, so a call with level 0 clears these two entries and
    // touches nothing else in the table.
    table->entries[34] = table->entries[35] = nullptr;
    if (level == 0) return;
    FilterEntry* e = table->entries;
    e[0] = reinterpret_cast<FilterEntry>(&VwStreamOpen);
    e[1] = reinterpret_cast<FilterEntry>(&VwStreamSection);
    e[2] = reinterpret_cast<FilterEntry>(&VwStreamRead);
    e[3] = reinterpret_cast<FilterEntry>(&VwStreamTell);
    e[4] = reinterpret_cast<FilterEntry>(&VwStreamSeek);
    e[5] = reinterpret_cast<FilterEntry>(&VwGetInfo);
    e[6] = reinterpret_cast<FilterEntry>(&VwGetData);
    e[7] = reinterpret_cast<FilterEntry>(&VwSetData);
    e[8] = reinterpret_cast<FilterEntry>(&VwLocalUp);
    e[9] = reinterpret_cast<FilterEntry>(&VwLocalDown);
    e[10] = reinterpret_cast<FilterEntry>(&VwAllocProc);
    e[11] = reinterpret_cast<FilterEntry>(&VwFreeProc);
    e[12] = reinterpret_cast<FilterEntry>(&VwSetUser);
    e[13] = reinterpret_cast<FilterEntry>(&VwSetSoRtn);
    e[14] = reinterpret_cast<FilterEntry>(&VwStreamClose);
    e[15] = e[16] = nullptr;
    e[17] = reinterpret_cast<FilterEntry>(&VwStreamReadRecord);
}
