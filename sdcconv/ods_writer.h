// ODS: an OpenDocument spreadsheet (ODF 1.3, strictly conforming): every
// sheet under a valid, unique name, values with their types (float,
// percentage, currency, date, time, boolean, string), formulas in
// OpenFormula with their cached results, cell styles with number styles,
// fonts, fills, alignment, wrap, rotation, borders and protection, merged
// areas as spanned and covered cells, column widths and row heights, and
// the document's properties in meta.xml.
//
// content.xml holds its styles before its sheets, and the styles are known
// only once every sheet is: each sheet's table is deflated as the sheet
// ends and kept aside (DeflatedSpill), and content.xml is written at the
// end around it, after the media type, which comes first in the archive.
#pragma once

#include "atomic_file.h"
#include "deflated_spill.h"
#include "document_writer.h"
#include "file_naming.h"
#include "ods_styles.h"
#include "package_writer.h"
#include "workbook_formulas.h"
#include "workbook_properties.h"
#include "workbook_sheet_naming.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sdc::conv {

// What a sheet's table may hold besides its cells, for what a sheet adds
// to the document (drawings, charts): elements at the table's start (its
// table:shapes, before its columns), and parts of the package.
class OdsSheetContext {
public:
    OdsSheetContext(PackageWriter& package, XmlOut& table, const std::vector<std::string>& workbookNames)
        : package_(package), out_(table), workbookNames_(workbookNames) {}
    XmlOut& out() { return out_; }
    // The document's name of every sheet by its index (empty where not
    // known before the sheets), for references to other sheets.
    const std::vector<std::string>& workbookNames() const { return workbookNames_; }
    // Parts of their own (an embedded object's content.xml), written now;
    // a directory of an object's parts is listed in the manifest by
    // addDirectory.
    PackageWriter& package() { return package_; }
    void addDirectory(std::string path, std::string mediaType) {
        directories_.push_back({std::move(path), std::move(mediaType)});
    }

private:
    friend class OdsWriter;
    PackageWriter& package_;
    XmlOut& out_;
    const std::vector<std::string>& workbookNames_;
    std::vector<PackageWriter::Part> directories_;
};

// A text kept at a cell as its annotation (an object's text at the cell it
// stands in); the cell is written for it when it holds no value.
struct OdsCellNote {
    uint32_t column = 0, row = 0;
    std::string author, text; // UTF-8
};

class OdsSheetAddition {
public:
    virtual ~OdsSheetAddition() = default;
    // Called once for every sheet, at its table's start.
    virtual void tableStart(const host::Sheet& sheet, OdsSheetContext& context) = 0;
    // The annotations it gives the sheet's cells, before its table's start;
    // at most one a cell.
    virtual std::vector<OdsCellNote> cellNotes(const host::Sheet&) { return {}; }
    // The objects on the document's sheets, once, before the first sheet.
    virtual void objects(const host::DocumentObjects&) {}
    virtual bool carries(host::ObjectKind) const { return false; }
};

class OdsWriter final : public DocumentWriter {
public:
    OdsWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
              host::MemoryBudget& memory, OutputBudget* budget, unsigned sheetThreads = 1);
    ~OdsWriter() override;

    void addSheetAddition(std::unique_ptr<OdsSheetAddition> addition) { additions_.push_back(std::move(addition)); }

    void summary(const host::DocumentSummary& summary) override;
    void cellStyle(const host::CellStyle& style) override { styles_.add(style); }
    bool keepsLook() const override { return true; }
    bool keepsTextRuns() const override { return true; }
    void sheetDone(host::Sheet& sheet) override;
    void objects(const host::DocumentObjects& objects) override {
        for (const auto& addition : additions_) addition->objects(objects);
    }
    bool carries(host::ObjectKind kind) const override {
        for (const auto& addition : additions_)
            if (addition->carries(kind)) return true;
        return false;
    }
    void finish() override;
    void abandon() override;
    std::string note() const override;

private:
    void writeTable(const host::Sheet& sheet, const std::string& name);
    void writeContent();
    void writeStyles();
    void writeMeta();
    void writeSettings();
    void writeManifest();

    host::MemoryBudget& memory_;
    AtomicFile file_;
    std::unique_ptr<PackageWriter> package_;
    unsigned sheetThreads_;
    OdsStyles styles_;
    WorkbookSheetNaming naming_{WorkbookSheetNames::Format::Ods};
    std::string firstSheet_;
    uint64_t sheetCount_ = 0;
    std::unique_ptr<DeflatedSpill> tables_; // every sheet's table, deflated
    std::unique_ptr<XmlOut> tablesOut_;
    std::vector<std::unique_ptr<OdsSheetAddition>> additions_;
    std::vector<PackageWriter::Part> directories_;
    host::DocumentSummary summary_;
    WorkbookProperties properties_;
    uint64_t styledEmptyCells_ = 0;
    bool styledEmptyLeftOut_ = false;
    uint64_t notNumbers_ = 0;
    uint64_t mergesDropped_ = 0;
    uint64_t replaced_ = 0; // characters no XML holds, as U+FFFD
    int64_t dateBase_ = host::kDefaultDateBase;
    bool finished_ = false;
};

} // namespace sdc::conv
