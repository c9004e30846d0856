// Where each sheet's SheetInfo record lies, and the names of all sheets kept
// for formulas that refer to other sheets.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Makes c a fresh cursor over the document stream at the content of sheet
// `sheet`'s SheetInfo record (its name comes first). False, with the cursor
// anywhere, when the sheet's walk meets none.
bool SeekSheetInfo(Session* in, Cursor& c, uint16_t sheet);

// Reads every sheet's name into in->doc.sheetNames; the reader comes back where
// it was. Without memory the table stays empty, and formulas that name
// another sheet are then unknown.
void CollectSheetNames(Session* in);
// With workbook calls and a host that asks for them: OutSheetName of every
// name collected.
void EmitSheetNames(Session* in);
void ReleaseSheetNames(Session* in);

// The sheet whose records hold the document stream's position `position`:
// found from the index, so that it is right however the walk came there (a
// host that went on past a sheet's end, a restored position).
uint16_t SheetAt(const Session* in, uint32_t position);

// The name of sheet `sheet` as FormulaPlace asks for it (context: the
// instance), or null.
const uint8_t* SheetNameOf(const void* instance, uint16_t sheet, uint32_t* length);

}  // namespace sdc::calc
