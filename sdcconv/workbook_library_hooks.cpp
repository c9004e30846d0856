// Where the workbook library opens its temporary files and prints its
// errors, these definitions, found before the C library's, hand the work to
// WorkbookTemporaries while a workbook is being written on the thread (see
// workbook_temporaries.h); everywhere else they are the C library's.
#include "workbook_temporaries.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

extern "C" std::FILE* fdopen(int fd, const char* mode) noexcept {
    if (std::FILE* adopted = sdc::conv::WorkbookTemporaries::adopt(fd, mode)) return adopted;
    using Fdopen = std::FILE* (*)(int, const char*);
    static const auto next = reinterpret_cast<Fdopen>(::dlsym(RTLD_NEXT, "fdopen"));
    return next(fd, mode);
}

// What fprintf becomes when the library is built with fortified sources.
extern "C" int __fprintf_chk(std::FILE* stream, int flag, const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int result;
    if (sdc::conv::WorkbookTemporaries::takeMessage(stream, format, copy)) {
        result = 0;
    } else {
        using Vfprintf = int (*)(std::FILE*, int, const char*, va_list);
        static const auto next = reinterpret_cast<Vfprintf>(::dlsym(RTLD_NEXT, "__vfprintf_chk"));
        result = next(stream, flag, format, arguments);
    }
    va_end(copy);
    va_end(arguments);
    return result;
}
