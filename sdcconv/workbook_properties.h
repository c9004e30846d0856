// The document's properties as a workbook's package keeps them: those it
// has a place of its own for, and the rest (user fields, the versions,
// properties without a place) as named properties, each name once.
#pragma once

#include "host/values/document_summary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::conv {

struct WorkbookProperties {
    // Empty where the document records none.
    std::string title, subject, creator, keywords, description, modifier;
    std::string created, modified; // ISO 8601, 2007-03-20T17:16:44 or 2007-03-20
    // Those with a place of their own where their values fit it (else named).
    std::string printed;     // ISO 8601
    std::string editingTime; // hh:mm:ss
    std::string revision;    // digits, at most 9
    struct Named {
        int32_t id;        // the property's id; 0 for a version
        std::string name;  // unique among them
        std::string value; // dates as ISO 8601
    };
    std::vector<Named> named; // in the order reported, the versions last
};

WorkbookProperties workbookProperties(const host::DocumentSummary& summary);

} // namespace sdc::conv
