#include "xlsx_writer.h"

#include "xlsx_boolean_results.h"
#include "xlsx_library.h"
#include "xlsx_package.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

namespace sdc::conv {

namespace {

constexpr int64_t kWorkbookDateBase = 2415019; // the workbook's day 0 is 30 December 1899 too
constexpr size_t kMaxStringBytes = 32767;      // a cell holds at most 32767 characters
constexpr uint32_t kLastColumn = 16383;        // columns A to XFD
constexpr uint32_t kLastRow = 1048575;
// Empty cells written for their fill or border, in a workbook: a few bytes
// of style runs may cover every row of every column (a sheet of 14 KB
// asked for 16.7 million, 366 MB of sheet), so past these they are left out.
constexpr uint64_t kMostStyledEmptyCells = 1 << 20;
// What the library keeps of each sheet until the workbook closes, once the
// sheet's row table is given back (releaseRowCells): its worksheet, the
// stream of its temporary file and ours. About 14 KB, measured over
// workbooks of 1,000 and 16,000 sheets.
constexpr uint64_t kLibraryBytesPerSheet = 16 * 1024;

void check(lxw_error error, const std::filesystem::path& path) {
    if (error != LXW_NO_ERROR)
        throw OutputError("cannot write " + path.string() + ": " + xlsxLibrary().strerror(error));
}

// The program the workbook names as its maker.
constexpr const char* kApplication = "sdcconv";

// A custom property holds at most 255 characters: a longer value is cut to
// 254 and an ellipsis, at a character boundary.
constexpr size_t kMaxCustomCharacters = 255;
std::string fittedCustomValue(const std::string& value) {
    size_t characters = 0, cut = value.size();
    for (size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        if (characters == kMaxCustomCharacters - 1 && cut == value.size()) cut = i;
        if (++characters > kMaxCustomCharacters) return value.substr(0, cut) + "\u2026";
    }
    return value;
}

// Cut at a character boundary so that the text fits a cell.
std::string_view fitted(std::string_view text) {
    if (text.size() <= kMaxStringBytes) return text;
    size_t end = kMaxStringBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A column width in twips as the workbook's pixels: a character of the
// default font is 127 twips wide and 7 pixels.
uint32_t columnPixels(uint32_t twips) {
    return static_cast<uint32_t>(std::lround(twips * 7.0 / 127.0));
}

double rowPoints(uint32_t twips) {
    return twips / 20.0;
}

// The height most rows of the sheet have, which becomes the default.
uint32_t commonHeight(const std::vector<host::Sheet::SizeRun>& heights) {
    uint32_t best = 0;
    uint64_t bestRows = 0;
    std::map<uint32_t, uint64_t> rowsOf;
    for (const auto& run : heights) {
        uint64_t& rows = rowsOf[run.twips];
        rows += uint64_t(run.last) - run.first + 1;
        if (rows > bestRows) bestRows = rows, best = run.twips;
    }
    return best;
}

} // namespace

XlsxWriter::XlsxWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
                       host::MemoryBudget& memory, OutputBudget* budget)
    : lib_(&xlsxLibrary()), memory_(memory), temporaries_(budget), file_(std::move(directory), std::move(name), existing) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    options.tmpdir = const_cast<char*>(temporaries_.directory().c_str());
    // The library opens its output by name: the name of our open file, so
    // that no link put in its place is followed.
    {
        WorkbookTemporaries::Scope scope(temporaries_);
        workbook_ = lib_->workbookNewOpt(file_.reopenPath().c_str(), &options);
    }
    if (!workbook_)
        throw OutputError("cannot write " + file_.target().string() + ": the workbook could not be started" +
                          (temporaries_.problem().empty() ? "" : " (" + temporaries_.problem() + ")"));
    styles_ = std::make_unique<XlsxStyles>(*lib_, workbook_);
}

XlsxWriter::~XlsxWriter() {
    abandon();
}

void XlsxWriter::abandon() {
    if (!workbook_) return;
    lib_->workbookFree(workbook_); // releases without writing
    workbook_ = nullptr;
    file_.abandon();
}

void XlsxWriter::summary(const host::DocumentSummary& summary) {
    using namespace host;
    const WorkbookTemporaries::Scope scope(temporaries_); // the library's messages are ours to give
    dateBase_ = summary.dateBase;
    auto text = [&](int32_t id) {
        const Property* p = summary.find(id);
        return p ? p->value : std::string();
    };
    auto stamp = [&](int32_t id) {
        const Property* p = summary.find(id);
        return p ? isoFromPropertyDate(p->value).value_or("") : std::string();
    };
    // The package's own properties; the library's part for them is replaced
    // when the workbook is complete.
    package_.title = text(property::kTitle);
    package_.subject = text(property::kSubject);
    package_.creator = text(property::kCreator);
    package_.keywords = text(property::kKeywords);
    package_.description = text(property::kComment);
    package_.lastModifiedBy = text(property::kModifier);
    package_.created = stamp(property::kCreated);
    package_.modified = stamp(property::kModified);

    // The rest as custom properties, each name once.
    std::set<std::string> used;
    auto custom = [&](std::string name, const std::string& value) {
        if (name.empty() || value.empty()) return;
        for (unsigned n = 2; !used.insert(name).second; ++n) name += " " + std::to_string(n);
        const std::string fitting = fittedCustomValue(value);
        if (fitting.size() != value.size())
            notes_.push_back("the custom property \"" + name + "\" was shortened to " +
                             std::to_string(kMaxCustomCharacters) + " characters, as much as a workbook holds");
        check(lib_->workbookSetCustomPropertyString(workbook_, name.c_str(), fitting.c_str()), file_.target());
    };
    for (const Property& p : summary.properties) {
        switch (p.id) {
        case property::kTitle:
        case property::kSubject:
        case property::kCreator:
        case property::kKeywords:
        case property::kComment:
        case property::kModifier: break;
        case property::kCreated:
        case property::kModified:
            if (!isoFromPropertyDate(p.value)) custom(propertyName(p.id)->label, p.value);
            break;
        default: {
            const PropertyName* name = propertyName(p.id);
            std::string label = name ? name->label : "Property " + std::to_string(p.id);
            if (p.id >= property::kUserFirst && p.id <= property::kUserLast && !p.name.empty()) label = p.name;
            custom(label, isoPropertyValue(p));
        }
        }
    }
    for (size_t i = 0; i < summary.versions.size(); ++i) {
        const Version& v = summary.versions[i];
        std::string entry = v.date.empty() ? "" : isoFromPropertyDate(v.date).value_or(v.date) + " ";
        entry += v.author;
        if (!v.comment.empty()) entry += (v.author.empty() ? "" : ": ") + v.comment;
        custom("Version " + std::to_string(i + 1), entry);
    }
}

std::string XlsxWriter::note() const {
    std::string out;
    if (styledEmptyLeftOut_)
        out = "the fills and borders of empty cells past the first " + std::to_string(kMostStyledEmptyCells) +
              " were left out (a limit on what style runs may add to a workbook)";
    for (const std::string& n : notes_) out += (out.empty() ? "" : "; ") + n;
    return out;
}

void XlsxWriter::sheetDone(host::Sheet& sheet) {
    memory_.keep(kLibraryBytesPerSheet);
    const WorkbookTemporaries::Scope scope(temporaries_);
    const std::string name = names_.make(sheet.name, sheet.index + 1);
    lxw_worksheet* worksheet = lib_->workbookAddWorksheet(workbook_, name.c_str());
    if (!worksheet)
        throw OutputError("cannot write " + file_.target().string() + ": cannot add the sheet " + name +
                          (temporaries_.problem().empty() ? "" : " (" + temporaries_.problem() + ")"));
    sheetNames_.push_back(name);
    worksheets_.push_back(worksheet);
    const double shift = static_cast<double>(dateBase_ - kWorkbookDateBase);
    for (const auto& run : sheet.columnWidths) {
        if (run.first > kLastColumn) break;
        check(lib_->worksheetSetColumnPixels(worksheet, static_cast<lxw_col_t>(run.first),
                                             static_cast<lxw_col_t>(std::min(run.last, kLastColumn)),
                                             columnPixels(run.twips), nullptr),
              file_.target());
    }
    // Rows of the common height take the sheet's default; the others are set
    // as they are written, in order.
    const uint32_t defaultHeight = commonHeight(sheet.rowHeights);
    if (defaultHeight != 0) lib_->worksheetSetDefaultRow(worksheet, rowPoints(defaultHeight), LXW_FALSE);
    auto heightRun = sheet.rowHeights.begin();
    const SheetStyles cellStyles(sheet.styleRuns);
    std::vector<uint32_t> written; // columns of the row's cells, for the styled empty ones
    std::vector<std::pair<uint32_t, uint32_t>> booleanResults;
    const auto writeRow = [&](uint32_t row, std::span<const host::Cell* const> cells) {
        while (heightRun != sheet.rowHeights.end() && heightRun->last < row) ++heightRun;
        if (heightRun != sheet.rowHeights.end() && heightRun->first <= row && heightRun->twips != defaultHeight)
            check(lib_->worksheetSetRow(worksheet, row, rowPoints(heightRun->twips), nullptr), file_.target());
        written.clear();
        for (const host::Cell* cell : cells) {
            // A formula cell keeps its expression, with the cached result as
            // the value a reader shows before it computes.
            const std::string_view formula = sheet.formula(*cell);
            if (!formula.empty()) formula_.assign(formula);
            lxw_error error = LXW_NO_ERROR;
            const uint32_t style = cellStyles.at(cell->column, row);
            written.push_back(cell->column);
            if (cell->kind == host::CellKind::Text) {
                const std::string_view text = fitted(sheet.text(*cell));
                scratch_.assign(text);
                lxw_format* format =
                    styles_->format(style, text.find('\n') != text.npos ? ValueLook::Wrapped : ValueLook::Plain);
                error = formula.empty()
                            ? lib_->worksheetWriteString(worksheet, row, cell->column, scratch_.c_str(), format)
                            : lib_->worksheetWriteFormulaStr(worksheet, row, cell->column, formula_.c_str(), format,
                                                             scratch_.c_str());
            } else if (cell->kind == host::CellKind::Boolean) {
                lxw_format* format = styles_->format(style, ValueLook::Plain);
                // A formula's truth value goes in as a number, marked when the workbook is closed.
                if (!formula.empty()) booleanResults.emplace_back(row, cell->column);
                error = formula.empty() ? lib_->worksheetWriteBoolean(worksheet, row, cell->column,
                                                                      cell->number != 0, format)
                                        : lib_->worksheetWriteFormulaNum(worksheet, row, cell->column,
                                                                         formula_.c_str(), format,
                                                                         cell->number != 0 ? 1 : 0);
            } else if (std::isfinite(cell->number)) {
                const ValueLook look = cell->kind == host::CellKind::Date       ? ValueLook::Date
                                       : cell->kind == host::CellKind::Time     ? ValueLook::Time
                                       : cell->kind == host::CellKind::DateTime ? ValueLook::DateTime
                                                                                : ValueLook::Plain;
                lxw_format* format = styles_->format(style, look);
                const double value = look != ValueLook::Plain ? cell->number + shift : cell->number;
                error = formula.empty() ? lib_->worksheetWriteNumber(worksheet, row, cell->column, value, format)
                                        : lib_->worksheetWriteFormulaNum(worksheet, row, cell->column,
                                                                         formula_.c_str(), format, value);
            }
            check(error, file_.target());
        }
        // Empty cells whose style shows a fill or a border.
        cellStyles.forEachRunAt(row, [&](uint32_t column, const host::StyleRun& run) {
            if (column > kLastColumn || std::binary_search(written.begin(), written.end(), column)) return;
            if (!styles_->showsWhenEmpty(run.style)) return;
            if (styledEmptyCells_ == kMostStyledEmptyCells) {
                styledEmptyLeftOut_ = true;
                return;
            }
            ++styledEmptyCells_;
            check(lib_->worksheetWriteBlank(worksheet, row, static_cast<lxw_col_t>(column),
                                            styles_->format(run.style, ValueLook::Plain)),
                  file_.target());
        });
    };
    sheet.forEachRow(writeRow);
    // Below the last row with cells, the rows whose empty cells show a fill
    // or a border; a run that goes on to the sheet's last row is the
    // column's look, not a cell's.
    const uint32_t sheetEnd = sheet.rowHeights.empty() ? kLastRow : sheet.rowHeights.back().last;
    uint32_t lastStyled = 0;
    for (const host::StyleRun& run : sheet.styleRuns)
        if (run.last >= sheet.rows && run.last < sheetEnd && run.last <= kLastRow && styles_->showsWhenEmpty(run.style))
            lastStyled = std::max(lastStyled, run.last);
    for (uint32_t row = sheet.rows; row <= lastStyled && !styledEmptyLeftOut_; ++row) writeRow(row, {});
    addMerges(worksheet, sheet.merges);
    // The library names the sheets' parts by their order.
    if (!booleanResults.empty()) {
        memory_.keep(booleanResults.capacity() * sizeof(booleanResults[0])); // until the workbook closes
        booleanResults_.push_back({"xl/worksheets/sheet" + std::to_string(sheetNames_.size()) + ".xml",
                                   std::move(booleanResults)});
    }
    releaseRowCells(worksheet);
}

void XlsxWriter::releaseRowCells(lxw_worksheet* worksheet) {
    // Row by row, the library keeps a row's cells in a table of one place
    // per column of a worksheet (128 KiB) until the workbook closes: for a
    // workbook of thousands of sheets, the most of its memory. The sheet is
    // complete, so its last row goes to its temporary now and the table
    // goes; nothing more is written to this sheet.
    lib_->worksheetWriteSingleRow(worksheet);
    std::free(worksheet->array);
    worksheet->array = nullptr;
}

void XlsxWriter::addMerges(lxw_worksheet* worksheet, const std::vector<host::MergedRange>& merges) {
    // The library's own merge call writes the cells of the range, which its
    // row-at-a-time mode cannot take once later rows are written: the ranges
    // go straight onto the sheet's list, which the library writes and frees.
    // Ranges that overlap one kept before them, or leave the sheet, are left out.
    std::vector<host::MergedRange> kept;
    for (const host::MergedRange& m : merges) {
        if (m.lastRow > kLastRow || m.lastColumn > kLastColumn) continue;
        if (m.firstRow == m.lastRow && m.firstColumn == m.lastColumn) continue;
        bool overlaps = false;
        for (const host::MergedRange& k : kept)
            overlaps |= m.firstRow <= k.lastRow && k.firstRow <= m.lastRow && m.firstColumn <= k.lastColumn &&
                        k.firstColumn <= m.lastColumn;
        if (overlaps) continue;
        auto* range = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
        if (!range) throw std::bad_alloc();
        range->first_row = m.firstRow;
        range->last_row = m.lastRow;
        range->first_col = static_cast<lxw_col_t>(m.firstColumn);
        range->last_col = static_cast<lxw_col_t>(m.lastColumn);
        STAILQ_INSERT_TAIL(worksheet->merged_ranges, range, list_pointers);
        ++worksheet->merged_range_count;
        kept.push_back(m);
    }
}

void XlsxWriter::finish() {
    {
        // The workbook closes its sheets' files in the sheets' order.
        std::vector<std::FILE**> streams;
        for (lxw_worksheet* worksheet : worksheets_)
            if (worksheet->optimize_tmpfile) streams.push_back(&worksheet->optimize_tmpfile);
        temporaries_.putInClosingOrder(streams);
    }
    if (const std::string problem = temporaries_.problem(); !problem.empty()) {
        abandon();
        throw OutputError("cannot write " + file_.target().string() + ": " + problem);
    }
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    lxw_error closed;
    {
        WorkbookTemporaries::Scope scope(temporaries_);
        closed = lib_->workbookClose(workbook);
    }
    // A workbook that lost data in its temporaries is no workbook, whatever
    // the library says; the earlier output stays.
    if (const std::string problem = temporaries_.problem(); !problem.empty()) {
        file_.abandon();
        throw OutputError("cannot write " + file_.target().string() + ": " + problem);
    }
    check(closed, file_.target());
    try {
        const int fd = ::fileno(file_.file());
        std::vector<PackagePart> parts;
        for (auto& [part, cells] : booleanResults_)
            parts.push_back(editedPart(fd, part, booleanResultMarker(std::move(cells))));
        parts.push_back({"docProps/core.xml", corePropertiesXml(package_)});
        parts.push_back({"docProps/app.xml", appPropertiesXml(kApplication, sheetNames_)});
        replacePackageParts(fd, parts);
    } catch (const std::runtime_error& error) {
        throw OutputError("cannot write " + file_.target().string() + ": " + error.what());
    }
    file_.commit();
}

} // namespace sdc::conv
