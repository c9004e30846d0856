// How a host asks the filter to read documents: the host options it sets,
// which belong to the whole process. The defaults are a reading whose values
// are rebuilt into sheets; a trace of the plain calls turns most of them off.
#pragma once

#include <cstdint>
#include <vector>

namespace sdc::host {

struct ReadProfile {
    uint32_t readerWindowKiB = 64; // option 112
    bool cellFormats = true;       // 113: constant numbers with their date and time formats
    bool fullTimeStamps = true;    // 114: the properties' dates with their times
    bool workbookCalls = true;     // 115: sheets without cells, truth values, formulas, styles
    bool salvage = false;          // 116: a damaged stream gives every whole cell before the damage
    bool formatSections = false;   // 117: each number format's sub-formats (numbers as shown)
    bool embeddedObjects = true;   // 118: the objects on the sheets
    bool textCalls = true;         // 119: a text's bytes in one call
    bool textRuns = true;          // 120: the character attributes of edit cells
    bool unread = true;            // 121: what the filter cannot read, told (sheets past its index, where reading stopped)
};

struct HostOption {
    uint32_t option, value;
    bool operator==(const HostOption&) const = default;
};

// Every option the filter reads, with its value for the profile.
std::vector<HostOption> optionsOf(const ReadProfile& profile);

} // namespace sdc::host
