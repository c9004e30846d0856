// Declarations of the exported entry points, shared by the files that define
// them and by the routine table that hands them to the host.
#pragma once

#include <cstdint>

#include "interface/filter_abi.h"

extern "C" {
// Fills the table cumulatively by level: below kLevelEntryPoints only the two always-null entries
// are written, and slots above the given level keep what the caller had there.
void VwGetRtns(FilterRoutineTable* table, uint16_t level);
int32_t VwGetInfo(void* answer, uint16_t item);
void VwStreamReadRecord(void);
int32_t VwDoSpecial(void);
// Does nothing, and VwGetRtns gives it no slot in the table.
void VwGetSectionDataFunc(void);
void VwSetSectionDataFunc(void);
int32_t SODummy(void);

FilterInstance* VwAllocProc(void);
void VwFreeProc(FilterInstance* instance);
void VwLocalUp(uintptr_t value, uintptr_t* destination, FilterInstance* instance);
void VwLocalDown(uintptr_t value, uintptr_t* destination);
void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance);
void VwSetSoRtn(uint16_t number, OutputRoutine routine, FilterInstance* instance);
void VwGetData(void* area, FilterInstance* instance);
void VwSetData(const void* area, FilterInstance* instance);
int32_t VwStreamTell(StreamHandle file, FilterInstance* instance);
int32_t VwStreamSeek(StreamHandle file, FilterInstance* instance);

// Answers kFilterBusy, with nothing opened, when instance is null or already has a call in
// progress.
int32_t VwStreamOpen(StreamHandle file, intptr_t unused1, intptr_t unused2, FileInfo* info,
                     FilterInstance* instance);
// Has no result, so a close refused during another call goes unreported and the document stays
// open.
void VwStreamClose(StreamHandle file, FilterInstance* instance);
int32_t VwStreamSection(StreamHandle file, FilterInstance* instance);
// Ignores file: it works from the session in the instance, which VwStreamOpen and VwStreamSection
// are handed before it.
int32_t VwStreamRead(StreamHandle file, FilterInstance* instance);
}

extern "C" {
extern const FilterIdentity soc_id_name;
extern const char* const version;
}
