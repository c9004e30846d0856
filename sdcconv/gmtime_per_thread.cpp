// libxlsxwriter writes a workbook's dates with gmtime(), whose result lives in
// one static buffer that all threads share: two workbooks closed at once on
// two threads would mix up their dates. This definition, found before the C
// library's, keeps one buffer per thread, which POSIX allows.
#include <ctime>

extern "C" std::tm* gmtime(const std::time_t* time) {
    static thread_local std::tm result;
    return gmtime_r(time, &result);
}
