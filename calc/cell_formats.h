// Number formats of constant number cells, read from the document when the
// host asks for them (option 113). With the option off nothing here reads a
// byte and every constant number has format 0.
#pragma once

#include <cstdint>

#include "interface/filter_instance.h"

namespace sdc::calc {

struct TableWalk;

// At open: reads the tables when the option is set.
void PrepareCellFormats(FilterInstance* in);
void ReleaseCellFormats(FilterInstance* in);

}  // namespace sdc::calc
