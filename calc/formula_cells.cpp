#include "calc/formula_cells.h"

#include "calc/cell_list_walk.h"
#include "calc/extension_calls.h"
#include "calc/formula_text.h"
#include "calc/sheet_names.h"

namespace sdc::calc {
namespace {

// The longest result and token array read; a longer formula is unknown.
constexpr uint32_t kFormulaDataCapacity = 8192;
// The cached results before the tokens: a double, or a counted text.
constexpr uint32_t kNumberResultSize = 8;
constexpr uint32_t kTextLengthSize = 2;

}  // namespace

void EmitFormulaExpression(TableWalk& w, uint32_t entryStart, uint32_t formulaLength, uint32_t flags) {
    Session* in = w.in;
    if (!out::WorkbookCalls(in)) return;
    const uint32_t resultStart = Tell(w.c);
    const uint64_t end = EndOf(entryStart, 3) + formulaLength;
    if (end <= resultStart || end - resultStart > kFormulaDataCapacity) return;
    const uint32_t size = uint32_t(end - resultStart);

    // The result and the tokens after it, read at once (reads of their own,
    // which do not fault the walk) and the cursor put back: the result is
    // then read as it always is.
    uint8_t data[kFormulaDataCapacity];
    Cursor ahead = StreamCursor(w.c.r);
    const bool whole = ReadInto(ahead, data, size);
    SeekTo(ahead, resultStart);
    if (!whole) return;  // cut by the end of the stream: the result may not come whole

    uint32_t resultSize;
    if ((flags & kFormulaHasNumber) != 0) {
        resultSize = kNumberResultSize;
    } else if ((flags & kFormulaHasText) != 0) {
        if (size < kTextLengthSize) return;
        const uint32_t t = uint32_t(data[0] | data[1] << 8);
        // An empty text or the mark of none brings no cell to carry the formula.
        if (t == 0 || (t == 1 && size > 2 && data[2] == kAbsentTextMark)) return;
        resultSize = kTextLengthSize + t;
    } else {
        return;  // no result is reported, so neither is the formula
    }
    if (resultSize >= size) return;

    char text[kFormulaTextCapacity];
    const FormulaPlace place = {SheetAt(in, entryStart), in->doc.sheetCount, &SheetNameOf, in};
    if (FormulaText(data + resultSize, size - resultSize, place, text, sizeof text) != 0) out::Formula(in, text);
}

}  // namespace sdc::calc
