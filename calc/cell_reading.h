// Emitting the cells of the current sheet, column by column, until the host
// asks to stop, the sheet ends or the document's data does.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::calc {

// Always 0.
int32_t ReadCells(Session* in);

}  // namespace sdc::calc
