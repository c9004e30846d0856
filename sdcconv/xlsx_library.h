// libxlsxwriter, loaded when the first workbook is started: a conversion to
// CSV or JSON does not pay at start-up for loading it and the cryptography
// library it brings (about 2 ms, a third of a small document's conversion).
#pragma once

#include <xlsxwriter.h>

namespace sdc::conv {

struct XlsxLibrary {
    decltype(&::workbook_new_opt) workbookNewOpt;
    decltype(&::workbook_add_format) workbookAddFormat;
    decltype(&::workbook_add_worksheet) workbookAddWorksheet;
    decltype(&::workbook_set_properties) workbookSetProperties;
    decltype(&::workbook_set_custom_property_string) workbookSetCustomPropertyString;
    decltype(&::workbook_close) workbookClose;
    decltype(&::lxw_workbook_free) workbookFree;
    decltype(&::format_set_num_format) formatSetNumFormat;
    decltype(&::format_set_text_wrap) formatSetTextWrap;
    decltype(&::worksheet_write_number) worksheetWriteNumber;
    decltype(&::worksheet_write_string) worksheetWriteString;
    decltype(&::lxw_strerror) strerror;
};

// The library's routines, loaded on first use (from any thread, once).
// Throws OutputError when the library or one of its routines is missing.
const XlsxLibrary& xlsxLibrary();

} // namespace sdc::conv
