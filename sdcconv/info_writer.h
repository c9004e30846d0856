// info: a summary for people: properties, versions, each sheet's name and
// size, and the objects on the sheets. Reads no cells.
#pragma once

#include "document_writer.h"
#include "object_sheets.h"
#include "output_target.h"

#include <string>
#include <vector>

namespace sdc::conv {

class InfoWriter final : public DocumentWriter {
public:
    // characterSet: which set the texts were read in, and why; damage: what
    // a salvage found wrong with the file, one line each (empty when sound).
    InfoWriter(OutputTarget& target, std::string fileName, std::string characterSet,
               std::vector<std::string> damage = {});

    void summary(const host::DocumentSummary& summary) override { summary_ = summary; }
    bool wantsCells(uint32_t, const std::string&) override { return false; }
    void sheetDone(host::Sheet& sheet) override;
    void objects(const host::DocumentObjects& objects) override { objectSheets_.objects(objects); }
    bool carries(host::ObjectKind) const override { return true; }
    void finish() override;

    // The text finish() writes.
    std::string text() const;

private:
    struct SheetLine {
        std::string name;
        uint32_t rows, columns;
        uint64_t cells;
        host::CellsLeftOut leftOut;
    };
    OutputTarget& target_;
    std::string fileName_, characterSet_;
    std::vector<std::string> damage_;
    host::DocumentSummary summary_;
    std::vector<SheetLine> sheets_;
    ObjectSheets objectSheets_;
};

} // namespace sdc::conv
