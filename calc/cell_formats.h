// Number formats of constant number cells, read from the document when the
// host asks for them (option 113). With the option off nothing here reads a
// byte and every constant number has format 0.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::calc {

// At the end of a successful open: when the option is set, resolves every
// attribute set of the style stream's item pool to a format number through
// its number-format item and the document's format table. Leaves
// cellFormats.enabled 0 when the option is off or nothing resolves to a date
// or time; the document reader comes back where it was.
void PrepareCellFormats(StreamHandle file, Session* in);
void ReleaseCellFormats(Session* in);

// Option 113 is set and not 0.
bool CellFormatsAsked();

}  // namespace sdc::calc
