// The objects on the sheets (option 118, docs/embedded-objects.md): each
// object of the drawing layer's pages, one page per sheet, and the cells each
// chart draws, reported once at the first sheet.
#pragma once

#include "calc/session.h"

namespace sdc::calc {

// Reports them from the records open noted; the document reader comes back
// where it was. Nothing without the option or without the records. The
// work is bounded by the records' lengths: every step moves forward.
void EmitDrawingLayer(Session* in);

}  // namespace sdc::calc
