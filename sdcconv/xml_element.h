// An element that holds a text alone: <name attributes>text</name>, left
// out for an empty text, as the workbooks' property parts write theirs.
#pragma once

#include "xml_out.h"

#include <string_view>

namespace sdc::conv {

void putTextElement(XmlOut& out, const char* name, std::string_view text, const char* attributes = "");

} // namespace sdc::conv
