// The entry points that read a document: open, start each sheet, emit its
// cells, close. Each is the instance's one call in progress.
#include "calc/cell_reading.h"
#include "calc/document_open.h"
#include "calc/sheet_start.h"
#include "filter/call_guard.h"
#include "filter/entry_points.h"
#include "interface/export.h"

SDC_EXPORT int32_t VwStreamOpen(StreamHandle file, intptr_t, intptr_t, FileInfo* info, FilterInstance* in) {
    return sdc::Exclusively(in, int32_t(kFilterBusy),
                            [&] { return sdc::calc::OpenDocument(file, info, &in->session); });
}

SDC_EXPORT void VwStreamClose(StreamHandle, FilterInstance* in) {
    sdc::Exclusively(in, [&] { sdc::calc::CloseDocument(&in->session); });
}

SDC_EXPORT int32_t VwStreamSection(StreamHandle file, FilterInstance* in) {
    return sdc::Exclusively(in, int32_t(kFilterBusy), [&] { return sdc::calc::StartSection(file, &in->session); });
}

SDC_EXPORT int32_t VwStreamRead(StreamHandle, FilterInstance* in) {
    return sdc::Exclusively(in, int32_t(kFilterBusy), [&] { return sdc::calc::ReadCells(&in->session); });
}
