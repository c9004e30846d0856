// Where the filter's output goes: one virtual per output routine the filter
// calls, plus the result of each entry point the driver calls. The C output
// routines (output_routines.h) find the sink through user1 and forward here.
#pragma once

#include <cstdint>
#include <span>

namespace sdc::host {

struct HostOutputRoutine;

enum class EntryPoint { StreamOpen, StreamSection, StreamRead, StreamTell, StreamSeek };
const char* entryPointName(EntryPoint entry);

class OutputSink {
public:
    virtual ~OutputSink() = default;

    virtual int32_t outChar(int32_t code) = 0;
    virtual int32_t outSpecialChar(int32_t code) = 0;
    virtual int32_t outBreak(int32_t kind, int32_t zero) = 0;
    virtual int32_t outColumnListBegin() = 0;
    virtual int32_t outColumnListEnd() = 0;
    virtual int32_t outSectionType(int32_t type, int32_t flag, int32_t zero) = 0;
    virtual int32_t outSectionName(const char* name) = 0;
    virtual int32_t outTableInfo(const uint32_t* info) = 0;
    virtual int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy) = 0;
    virtual int32_t outTagEnd(uint32_t tag, int32_t item) = 0;
    virtual int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) = 0;
    virtual int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind) = 0;
    virtual int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) = 0;
    virtual int32_t outTextCell(int32_t a, int32_t b, int32_t c) = 0;
    virtual int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind) = 0;
    virtual int32_t outDataValue(int32_t kind, int32_t zero, const void* value) = 0;
    virtual int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) = 0;
    // A workbook extension call (number kExtensionRoutineFirst to
    // kExtensionRoutineLast, filter_abi.h); made only with option 115 on. A
    // sink that does not look at them answers 0.
    virtual int32_t outExtension(uint16_t /*number*/, const uint32_t* /*values*/, int32_t /*count*/,
                                 const char* /*text*/) {
        return 0;
    }

    // OutText (option 119): a run of a text's bytes in one call, in place of
    // one OutChar each. A sink that does not take them whole gets them as
    // those OutChar calls, exactly as the filter makes them without the option.
    virtual int32_t outText(const char* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) outChar(static_cast<uint8_t>(bytes[i]));
        return 0;
    }

    // Called by the driver right after an entry point returned.
    virtual void entryResult(EntryPoint entry, int32_t result) = 0;

    // True once the sink wants no more of the document (it failed, or has all
    // it needs): the driver then closes the document at its next step.
    virtual bool abandoned() const { return false; }

    // The C routines the driver registers for this sink: the host's, which
    // call the virtual functions above. A final sink may return
    // outputRoutinesFor<itself>() (output_routines.h) to be called directly.
    virtual std::span<const HostOutputRoutine> outputRoutines() const;
};

} // namespace sdc::host
