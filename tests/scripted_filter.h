// Control of the scripted stand-in filter (libscriptedfilter.so), which lets
// the host's loader and driver be tested without the real filter.
#pragma once

#include <stdint.h>

extern "C" {

struct ScriptedFilterScript {
    int32_t openResult;       // what VwStreamOpen answers
    int32_t sheets;           // sheets with cells
    int32_t cellsPerSheet;    // one number cell each: OutDataCell, OutDataValue, OutSpecialChar 13, OutBreak 4
    int32_t failSectionAt;    // the VwStreamSection call (from 1) that answers sectionResult; 0 none
    int32_t sectionResult;
    uint64_t silentReads;     // reads that emit nothing before each sheet's cells; UINT64_MAX: forever
    int32_t emitEveryRoutine; // the first section also calls every output routine once
};

struct ScriptedFilterCounters {
    int32_t lastLevel;        // the level VwGetRtns was last called with
    int32_t liveInstances;
    int32_t closeCalls;
    uint64_t user1, user2;    // as VwSetUser last stored them
};

typedef void (*ScriptedFilterConfigureFn)(const ScriptedFilterScript* script);
typedef void (*ScriptedFilterCountersFn)(ScriptedFilterCounters* counters);
}
