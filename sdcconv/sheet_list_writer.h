// --list-sheets: the names of the sheets, one per line, in the order and
// numbering --sheet uses. Reads no cells.
#pragma once

#include "document_writer.h"
#include "output_target.h"

#include <cerrno>
#include <string>

namespace sdc::conv {

class SheetListWriter final : public DocumentWriter {
public:
    // prefix starts every line: the input's name and ": " where the lists
    // of several inputs follow each other, as grep names its files.
    SheetListWriter(OutputTarget& target, std::string prefix) : target_(target), prefix_(std::move(prefix)) {}

    bool wantsCells(uint32_t, const std::string&) override { return false; }
    void sheetDone(host::Sheet& sheet) override { names_ += prefix_ + sheet.name + "\n"; }
    void finish() override {
        if (std::fwrite(names_.data(), 1, names_.size(), target_.file()) != names_.size())
            throw writeError(target_, errno);
        target_.commit();
    }

private:
    OutputTarget& target_;
    std::string prefix_;
    std::string names_;
};

} // namespace sdc::conv
