// XLSX: every sheet under a valid, unique name, numbers, texts with their
// line breaks, truth values, formulas with their cached results, dates and
// times as dates with a date, time or date-time format, how the cells look
// (styles.xml), merged areas, column widths and row heights, and the
// document's properties in the package's properties. Each sheet's part is
// written and deflated into the archive as the sheet ends; styles and the
// workbook's own parts follow the last sheet.
#pragma once

#include "atomic_file.h"
#include "document_writer.h"
#include "file_naming.h"
#include "package_writer.h"
#include "workbook_formulas.h"
#include "workbook_properties.h"
#include "workbook_sheet_naming.h"
#include "xlsx_styles.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdc::conv {

// What a sheet's part may hold beside its cells, for what a sheet adds to
// the package (drawings, charts, comments): relationships from the sheet's
// part to parts of its own, written after the sheet's part.
class XlsxSheetContext {
public:
    XlsxSheetContext(XmlOut& sheetOut, uint32_t sheetNumber, const std::vector<std::string>& workbookNames)
        : out_(sheetOut), number_(sheetNumber), workbookNames_(workbookNames) {}
    // The sheet's part, open for elements after its merged areas (drawing,
    // legacyDrawing, in the order the workbook's schema puts them).
    XmlOut& out() { return out_; }
    // From 1: the sheet's part is xl/worksheets/sheetN.xml.
    uint32_t sheetNumber() const { return number_; }
    // The workbook's name of every sheet by the document's index (empty
    // where not known before the sheets), for references to other sheets.
    const std::vector<std::string>& workbookNames() const { return workbookNames_; }
    // A relationship of the sheet's part; its id ("rId1").
    std::string relate(std::string type, std::string target);
    // Work for once the sheet's part is complete: the parts it refers to.
    void afterSheet(std::function<void(PackageWriter&)> write) { after_.push_back(std::move(write)); }

private:
    friend class XlsxWriter;
    XmlOut& out_;
    uint32_t number_;
    const std::vector<std::string>& workbookNames_;
    std::vector<std::pair<std::string, std::string>> relationships_; // type, target
    std::vector<std::function<void(PackageWriter&)>> after_;
};

// Something a sheet adds to the package beside its cells.
class XlsxSheetAddition {
public:
    virtual ~XlsxSheetAddition() = default;
    // Called once for every sheet, its part still open, after its merged areas.
    virtual void sheetEnd(const host::Sheet& sheet, XlsxSheetContext& context) = 0;
    // The objects on the document's sheets, once, before the first sheet ends.
    virtual void objects(const host::DocumentObjects&) {}
    virtual bool carries(host::ObjectKind) const { return false; }
    // Once every sheet is written: parts that may draw on any sheet.
    virtual void workbookEnd(PackageWriter&, const std::vector<std::string>& /*workbookNames*/) {}
    // After the workbook: what it could not carry, one note each.
    virtual std::vector<std::string> notes() const { return {}; }
};

class XlsxWriter final : public DocumentWriter {
public:
    // memory: what the workbook keeps of each sheet until it closes counts
    // in it. sheetThreads: threads that may write one large sheet at once.
    XlsxWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
               host::MemoryBudget& memory, OutputBudget* budget, unsigned sheetThreads = 1);
    ~XlsxWriter() override;

    void addSheetAddition(std::unique_ptr<XlsxSheetAddition> addition) { additions_.push_back(std::move(addition)); }

    void summary(const host::DocumentSummary& summary) override;
    void cellStyle(const host::CellStyle& style) override { styles_.add(style); }
    bool keepsLook() const override { return true; }
    bool keepsTextRuns() const override { return true; }
    void sheetDone(host::Sheet& sheet) override;
    void objects(const host::DocumentObjects& objects) override;
    bool carries(host::ObjectKind kind) const override;
    void finish() override;
    void abandon() override;
    std::string note() const override;

private:
    void writeSheet(const host::Sheet& sheet, uint32_t number);
    void writeWorkbookParts();
    std::vector<std::string> additionNotes() const;

    host::MemoryBudget& memory_;
    AtomicFile file_;
    std::unique_ptr<PackageWriter> package_;
    unsigned sheetThreads_;
    XlsxStyles styles_;
    WorkbookSheetNaming naming_{WorkbookSheetNames::Format::Xlsx};
    std::vector<std::string> sheetNames_; // as written, in order
    std::vector<bool> sheetHasRelationships_;
    std::vector<std::unique_ptr<XlsxSheetAddition>> additions_;
    WorkbookProperties properties_;
    uint64_t styledEmptyCells_ = 0; // empty cells written for their look, in every sheet
    bool styledEmptyLeftOut_ = false;
    uint64_t textsCut_ = 0;     // texts longer than a cell holds
    uint64_t notNumbers_ = 0;   // values no workbook number holds, written as errors
    uint64_t mergesDropped_ = 0; // merged areas over others or outside the sheet
    int64_t dateBase_ = host::kDefaultDateBase;
    bool finished_ = false;
};

} // namespace sdc::conv
