#include "xlsx_library.h"

#include "atomic_file.h"

#include <dlfcn.h>

#include <string>

namespace sdc::conv {

namespace {

struct Loaded {
    XlsxLibrary routines{};
    std::string error; // empty once every routine was found
};

template <class Fn>
void bind(void* library, const char* name, Fn& routine, std::string& error) {
    routine = reinterpret_cast<Fn>(::dlsym(library, name));
    if (!routine && error.empty()) error = std::string("it has no ") + name;
}

Loaded load() {
    Loaded loaded;
    // Never closed: its routines are used until the program ends.
    void* library = ::dlopen(SDC_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        loaded.error = why ? why : "it cannot be loaded";
        return loaded;
    }
    XlsxLibrary& r = loaded.routines;
    std::string& e = loaded.error;
    bind(library, "workbook_new_opt", r.workbookNewOpt, e);
    bind(library, "workbook_add_format", r.workbookAddFormat, e);
    bind(library, "workbook_add_worksheet", r.workbookAddWorksheet, e);
    bind(library, "workbook_set_properties", r.workbookSetProperties, e);
    bind(library, "workbook_set_custom_property_string", r.workbookSetCustomPropertyString, e);
    bind(library, "workbook_close", r.workbookClose, e);
    bind(library, "lxw_workbook_free", r.workbookFree, e);
    bind(library, "format_set_num_format", r.formatSetNumFormat, e);
    bind(library, "format_set_text_wrap", r.formatSetTextWrap, e);
    bind(library, "worksheet_write_number", r.worksheetWriteNumber, e);
    bind(library, "worksheet_write_string", r.worksheetWriteString, e);
    bind(library, "lxw_strerror", r.strerror, e);
    return loaded;
}

} // namespace

const XlsxLibrary& xlsxLibrary() {
    static const Loaded loaded = load();
    if (!loaded.error.empty())
        throw OutputError("xlsx output needs " SDC_XLSXWRITER_SONAME ": " + loaded.error);
    return loaded.routines;
}

} // namespace sdc::conv
