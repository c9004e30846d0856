/*
 * Flattens a reading profile into option and value pairs, with the window size passed as a number
 * and each flag as 1 or 0.
 */
#include "host/driver/read_profile.h"

#include "interface/filter_abi.h"

namespace sdc::host {

std::vector<HostOption> optionsOf(const ReadProfile& p) {
    // Flags that are off are listed with 0 instead of being skipped: options belong to the whole
    // process, so a skipped one could keep the value of an earlier profile.
    return {{kOptionReaderBufferKiB, p.readerWindowKiB},
            {kOptionCellFormats, p.cellFormats ? 1u : 0u},
            {kOptionFullTimeStamps, p.fullTimeStamps ? 1u : 0u},
            {kOptionWorkbookCalls, p.workbookCalls ? 1u : 0u},
            {kOptionSalvage, p.salvage ? 1u : 0u},
            {kOptionFormatSections, p.formatSections ? 1u : 0u},
            {kOptionEmbeddedObjects, p.embeddedObjects ? 1u : 0u},
            {kOptionTextCalls, p.textCalls ? 1u : 0u},
            {kOptionTextRuns, p.textRuns ? 1u : 0u},
            {kOptionUnread, p.unread ? 1u : 0u}};
}

} // namespace sdc::host
