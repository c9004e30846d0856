// CSV and TSV: one sheet per output, UTF-8; CSV with RFC 4180 quoting where a
// field needs it, TSV with backslash escapes. Every record has the sheet's
// number of columns.
#pragma once

#include "atomic_file.h"
#include "document_writer.h"
#include "file_naming.h"
#include "output_buffer.h"
#include "output_budget.h"
#include "output_target.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

struct CsvOptions {
    char delimiter = ',';
    bool crlf = false; // records end with CR LF instead of LF
    bool formulas = false; // a formula cell's "=expression" instead of its value
    // Threads that may write the rows of one large sheet at once, each a
    // stretch of them (1 while documents are converted side by side).
    unsigned sheetThreads = 1;
    // TSV: one record per line, a tab, line feed, carriage return, backslash
    // or delimiter inside a field written as \t, \n, \r, \\ or \ before it,
    // never quoted.
    bool escapes = false;
    std::string dateFormat; // strftime pattern for dates and date-times; empty: ISO 8601
};

// memory: what the rows written apart by helper threads hold counts in it.
// shown: each number, date, time and truth value as the document shows it
// (--as-shown); null for their plain values.
void writeCsvSheet(OutputBuffer& out, const host::Sheet& sheet, const CsvOptions& options, int64_t dateBase,
                   host::MemoryBudget& memory, const host::ShownCells* shown = nullptr);

// Which sheet a single output holds: by 1-based number or by name.
struct SheetChoice {
    std::optional<uint32_t> number;
    std::optional<std::string> name;
    bool given() const { return number || name; }
};

// Why a chosen sheet was not found, with the names of the sheets there are.
std::string missingSheetMessage(const SheetChoice& choice, const std::vector<std::string>& names);

// One chosen sheet into one output; written once the document is through,
// so that a document that fails later leaves nothing.
class CsvSheetWriter final : public DocumentWriter {
public:
    CsvSheetWriter(OutputTarget& target, CsvOptions options, SheetChoice choice, host::MemoryBudget& memory);

    void summary(const host::DocumentSummary& summary) override { dateBase_ = summary.dateBase; }
    bool wantsCells(uint32_t index, const std::string& name) override;
    void sheetDone(host::Sheet& sheet) override;
    bool satisfied() const override;
    void finish() override;
    // When no sheet was chosen and the file has others besides the one written.
    std::string note() const override;

    // The sheet names seen, for the message when the chosen one is missing.
    const std::vector<std::string>& namesSeen() const { return names_; }

private:
    OutputTarget& target_;
    CsvOptions options_;
    SheetChoice choice_;
    host::MemoryBudget& memory_;
    int64_t dateBase_ = host::kDefaultDateBase;
    host::Sheet chosen_;
    bool found_ = false;
    uint32_t sheetsSeen_ = 0;
    std::vector<std::string> names_;
};

// Every sheet into a file of its own in a directory, named from the input's
// stem and the sheet's name; all committed together at the end.
class CsvAllSheetsWriter final : public DocumentWriter {
public:
    CsvAllSheetsWriter(std::shared_ptr<const OutputDirectory> directory, std::string stem, std::string extension,
                       NameRegistry& names, CsvOptions options, Existing existing, OutputBudget* budget,
                       host::MemoryBudget& memory);

    void summary(const host::DocumentSummary& summary) override { dateBase_ = summary.dateBase; }
    void sheetDone(host::Sheet& sheet) override;
    void finish() override;
    void abandon() override { pending_.clear(); }
    std::string note() const override;

    // The files written, after finish.
    std::vector<std::filesystem::path> written() const;

private:
    std::shared_ptr<const OutputDirectory> directory_;
    std::string stem_, extension_;
    NameRegistry& names_;
    CsvOptions options_;
    Existing existing_;
    OutputBudget* budget_;
    host::MemoryBudget& memory_;
    int64_t dateBase_ = host::kDefaultDateBase;
    std::vector<std::unique_ptr<AtomicFile>> pending_;
    size_t kept_ = 0; // files -n found there
    uint64_t timesWithDays_ = 0;
};

} // namespace sdc::conv
