// XLSX through libxlsxwriter: every sheet under a valid, unique name, numbers,
// texts with their line breaks, dates and times as dates with a date, time or
// date-time format, and the document properties in the workbook's properties.
// Rows are written in order in the library's constant-memory mode.
#pragma once

#include "atomic_file.h"
#include "document_writer.h"
#include "file_naming.h"
#include "workbook_temporaries.h"
#include "xlsx_package.h"
#include "xlsx_styles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct lxw_workbook;
struct lxw_format;
struct lxw_worksheet;

namespace sdc::conv {

struct XlsxLibrary;

class XlsxWriter final : public DocumentWriter {
public:
    // memory: what the library keeps of each sheet until the workbook
    // closes counts in it.
    XlsxWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
               host::MemoryBudget& memory, OutputBudget* budget = nullptr);
    ~XlsxWriter() override;

    void summary(const host::DocumentSummary& summary) override;
    void cellStyle(const host::CellStyle& style) override { styles_->add(style); }
    bool keepsLook() const override { return true; }
    void sheetDone(host::Sheet& sheet) override;
    void finish() override;
    void abandon() override;
    std::string note() const override;

private:
    void addMerges(lxw_worksheet* worksheet, const std::vector<host::MergedRange>& merges);
    void releaseRowCells(lxw_worksheet* worksheet);

    const XlsxLibrary* lib_; // loaded before the output file is started
    host::MemoryBudget& memory_;
    WorkbookTemporaries temporaries_;
    AtomicFile file_;
    lxw_workbook* workbook_ = nullptr;
    std::unique_ptr<XlsxStyles> styles_; // formats shared by the cells of a style
    XlsxSheetNames names_;
    std::vector<std::string> sheetNames_; // as written, in order
    std::vector<lxw_worksheet*> worksheets_; // the library's, in the same order
    uint64_t styledEmptyCells_ = 0; // empty cells written for their look, in every sheet
    bool styledEmptyLeftOut_ = false;
    struct BooleanResults {
        std::string part; // the sheet's part in the package
        std::vector<std::pair<uint32_t, uint32_t>> cells; // row, column
    };
    std::vector<BooleanResults> booleanResults_; // of the sheets with formulas of truth values
    PackageProperties package_;
    std::vector<std::string> notes_;
    int64_t dateBase_ = host::kDefaultDateBase;
    std::string scratch_;
    std::string formula_;  // the expression of the cell being written, NUL-terminated for the library
};

} // namespace sdc::conv
