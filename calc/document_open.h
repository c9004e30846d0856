// Closing a document: its readers, the sheet index and every table made at
// open are released. For the entry points that give up on a document too.
#pragma once

#include "interface/filter_instance.h"

namespace sdc::calc {

void CloseDocument(FilterInstance* in);

}  // namespace sdc::calc
