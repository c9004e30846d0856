/*
 * Loads the spreadsheet library at run time and fills a table of function pointers from the
 * routine list in the header. load() records a failure as text, and xlsxLibrary() turns it into an
 * exception.
 */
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
    // Only the first missing routine is named; later ones leave the error as it is.
    if (!routine && error.empty()) error = std::string("it has no ") + name;
}

Loaded load() {
    Loaded loaded;
    // Never closed: its routines are used until the program ends.
    void* handle = ::dlopen(SDC_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = why ? why : "it cannot be loaded";
        return loaded;
    }
#define SDC_XLSX_BIND(library, here) bind(handle, #library, loaded.routines.here, loaded.error);
    SDC_XLSX_ROUTINES(SDC_XLSX_BIND)
#undef SDC_XLSX_BIND
    return loaded;
}

} // namespace

const XlsxLibrary& xlsxLibrary() {
    // A failed load is kept too: later calls throw the same error without trying again.
    static const Loaded loaded = load();
    if (!loaded.error.empty())
        throw OutputError("xlsx output needs " SDC_XLSXWRITER_SONAME ": " + loaded.error);
    return loaded.routines;
}

} // namespace sdc::conv
