// libxlsxwriter, loaded when the first workbook is started: a conversion to
// CSV or JSON does not pay at start-up for loading it and the cryptography
// library it brings (about 2 ms, a third of a small document's conversion).
#pragma once

#include <xlsxwriter.h>

namespace sdc::conv {

// The routines used, each as (the library's name, the name here): one list
// for the table below and for loading it.
#define SDC_XLSX_ROUTINES(X)                                             \
    X(workbook_new_opt, workbookNewOpt)                                  \
    X(workbook_add_format, workbookAddFormat)                            \
    X(workbook_add_worksheet, workbookAddWorksheet)                      \
    X(workbook_set_custom_property_string, workbookSetCustomPropertyString) \
    X(workbook_close, workbookClose)                                     \
    X(lxw_workbook_free, workbookFree)                                   \
    X(format_set_num_format, formatSetNumFormat)                         \
    X(format_set_text_wrap, formatSetTextWrap)                           \
    X(worksheet_write_number, worksheetWriteNumber)                      \
    X(worksheet_write_string, worksheetWriteString)                      \
    X(worksheet_write_boolean, worksheetWriteBoolean)                    \
    X(worksheet_write_formula_num, worksheetWriteFormulaNum)             \
    X(worksheet_write_formula_str, worksheetWriteFormulaStr)             \
    X(worksheet_set_column_pixels, worksheetSetColumnPixels)             \
    X(worksheet_set_row, worksheetSetRow)                                \
    X(worksheet_set_default_row, worksheetSetDefaultRow)                 \
    X(worksheet_write_blank, worksheetWriteBlank)                        \
    X(lxw_worksheet_write_single_row, worksheetWriteSingleRow)           \
    X(format_set_font_name, formatSetFontName)                           \
    X(format_set_font_size, formatSetFontSize)                           \
    X(format_set_font_color, formatSetFontColor)                         \
    X(format_set_bold, formatSetBold)                                    \
    X(format_set_italic, formatSetItalic)                                \
    X(format_set_underline, formatSetUnderline)                          \
    X(format_set_font_strikeout, formatSetFontStrikeout)                 \
    X(format_set_unlocked, formatSetUnlocked)                            \
    X(format_set_hidden, formatSetHidden)                                \
    X(format_set_align, formatSetAlign)                                  \
    X(format_set_rotation, formatSetRotation)                            \
    X(format_set_pattern, formatSetPattern)                              \
    X(format_set_bg_color, formatSetBgColor)                             \
    X(format_set_top, formatSetTop)                                      \
    X(format_set_bottom, formatSetBottom)                                \
    X(format_set_left, formatSetLeft)                                    \
    X(format_set_right, formatSetRight)                                  \
    X(format_set_top_color, formatSetTopColor)                           \
    X(format_set_bottom_color, formatSetBottomColor)                     \
    X(format_set_left_color, formatSetLeftColor)                         \
    X(format_set_right_color, formatSetRightColor)                       \
    X(lxw_strerror, strerror)

struct XlsxLibrary {
#define SDC_XLSX_FIELD(library, here) decltype(&::library) here;
    SDC_XLSX_ROUTINES(SDC_XLSX_FIELD)
#undef SDC_XLSX_FIELD
};

// The library's routines, loaded on first use (from any thread, once).
// Throws OutputError when the library or one of its routines is missing.
const XlsxLibrary& xlsxLibrary();

} // namespace sdc::conv
