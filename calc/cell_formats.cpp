#include "calc/cell_formats.h"

namespace sdc::calc {

void PrepareCellFormats(FilterInstance*) {}

void ReleaseCellFormats(FilterInstance* in) {
    CellFormatTables& t = in->cellFormats;
    if (t.attributeSetsHandle != nullptr) {
        SYSNativeUnlock(t.attributeSetsHandle);
        SYSNativeFree(t.attributeSetsHandle);
    }
    t = CellFormatTables{};
}

}  // namespace sdc::calc
