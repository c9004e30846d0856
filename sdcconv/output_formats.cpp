/*
 * Keeps one table that ties each output format to its names, its abilities and the function making
 * its writer. The lookups search that table from the top, by format, by command-line name or by
 * file extension, and a caller then makes the writer through the row's function pointer with a
 * WriterContext. File names go through extensionOf first, and the aliases are tried before the
 * rows. The table and the aliases are constant, so the references and the span handed out stay
 * valid throughout the program.
 */
#include "output_formats.h"

#include "conversion.h"
#include "csv_writer.h"
#include "info_writer.h"
#include "json_writer.h"
#include "ods_writer.h"
#include "sheet_list_writer.h"
#include "trace_writer.h"
#include "ods_objects.h"
#include "xlsx_objects.h"
#include "xlsx_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace sdc::conv {

namespace {

// Serves both the Csv and the Tsv row; the format in the settings decides the extension. With all
// sheets wanted, target() is not called, so the job's single output is not made, and the writer
// gets the folder, the stem and the name registry instead.
std::unique_ptr<DocumentWriter> makeCsv(WriterContext& c) {
    const Settings& s = c.settings;
    if (s.allSheets)
        return std::make_unique<CsvAllSheetsWriter>(c.job.directory, c.job.stem, formatExtension(s.format), c.names,
                                                    s.csv, s.existing, c.budget, c.memory);
    return std::make_unique<CsvSheetWriter>(c.target(), s.csv, s.sheet, c.memory);
}

std::unique_ptr<DocumentWriter> makeJson(WriterContext& c) {
    return std::make_unique<JsonWriter>(c.target(), c.fileName);
}

std::unique_ptr<DocumentWriter> makeXlsx(WriterContext& c) {
    // Made from the folder and the name, never from target(), in keeping with needsFile in its
    // row. The sheet thread count comes from the csv settings, for this format too.
    auto writer = std::make_unique<XlsxWriter>(c.job.directory, c.job.name, c.settings.existing, c.memory, c.budget,
                                               c.settings.csv.sheetThreads);
    writer->addSheetAddition(std::make_unique<XlsxObjects>());
    return writer;
}

std::unique_ptr<DocumentWriter> makeOds(WriterContext& c) {
    auto writer = std::make_unique<OdsWriter>(c.job.directory, c.job.name, c.settings.existing, c.memory, c.budget,
                                              c.settings.csv.sheetThreads);
    // The writer takes ownership. OdsWriter answers carries() by asking its additions, so without
    // this one it would say that it carries no kind of object.
    writer->addSheetAddition(std::make_unique<OdsObjects>());
    return writer;
}

std::unique_ptr<DocumentWriter> makeInfo(WriterContext& c) {
    return std::make_unique<InfoWriter>(c.target(), c.fileName, c.characterSet, c.damage);
}

std::unique_ptr<DocumentWriter> makeSheetList(WriterContext& c) {
    // The prefix tells apart the lists of several inputs: "a.sdc" gives "a.sdc: ", and "-" is
    // spelled out. Without namesInputs it is empty.
    const std::string prefix = !c.settings.namesInputs ? "" : c.job.input == "-" ? "(standard input): " : c.job.input + ": ";
    return std::make_unique<SheetListWriter>(c.target(), prefix);
}

std::unique_ptr<DocumentWriter> makeTrace(WriterContext& c) {
    return std::make_unique<TraceWriter>(c.target());
}

// Rows are found by searching, not by the enum's value, so their order is free but for two things:
// formatRow falls back to the first, and formatNames lists them as they stand. Were two rows with
// chosenByName to share an extension, the upper one would win.
constexpr FormatRow kRows[] = {
    // format            name extension oneSheet delimiter escapes needsFile follows cellFormats chosenByName writer
    {OutputFormat::Csv, "csv", "csv", true, ',', false, false, false, true, true, makeCsv},
    {OutputFormat::Tsv, "tsv", "tsv", true, '\t', true, false, false, true, true, makeCsv},
    {OutputFormat::Json, "json", "json", false, 0, false, false, false, true, true, makeJson},
    {OutputFormat::Xlsx, "xlsx", "xlsx", false, 0, false, true, false, true, true, makeXlsx},
    {OutputFormat::Ods, "ods", "ods", false, 0, false, true, false, true, true, makeOds},
    {OutputFormat::Info, "info", "txt", false, 0, false, false, true, true, false, makeInfo},
    {OutputFormat::Trace, "trace", "trace", false, 0, false, false, false, false, true, makeTrace},
    {OutputFormat::SheetList, "sheets", "txt", false, 0, false, false, true, true, false, makeSheetList}, // --list-sheets
};

// Extensions that name a format besides its own.
struct ExtensionAlias {
    const char* extension;
    OutputFormat format;
};
// "out.tab" is therefore written as tsv, though no row has that extension.
constexpr ExtensionAlias kAliases[] = {{"tab", OutputFormat::Tsv}};

std::string lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::span<const FormatRow> formatRows() {
    return kRows;
}

const FormatRow& formatRow(OutputFormat format) {
    for (const FormatRow& row : kRows)
        if (row.format == format) return row;
    // Reached only by a format without a row; csv stands in, so that a reference can be returned.
    return kRows[0];
}

std::optional<OutputFormat> formatNamed(const std::string& name) {
    const std::string wanted = lower(name);
    for (const FormatRow& row : kRows)
        if (wanted == row.name) return row.format;
    return std::nullopt;
}

namespace {

// The extension without its dot, in lower case; empty for none.
std::string extensionOf(const std::string& path) {
    // Only the last extension counts: "a.tar.CSV" gives "csv". A name such as ".csv" has none,
    // since its leading dot starts the file name, and "a." ends up empty too.
    std::string extension = lower(std::filesystem::path(path).extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

} // namespace

bool hasOutputExtension(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension.empty()) return false;
    for (const ExtensionAlias& alias : kAliases)
        if (extension == alias.extension) return true;
    // Unlike formatOfFileName, this ignores chosenByName: "out.txt" is true here, yet names no
    // format there.
    for (const FormatRow& row : kRows)
        if (extension == row.extension) return true;
    return false;
}

std::optional<OutputFormat> formatOfFileName(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension.empty()) return std::nullopt;
    for (const ExtensionAlias& alias : kAliases)
        if (extension == alias.extension) return alias.format;
    // Both txt rows have chosenByName false, so ".txt" falls through to nothing and the caller has
    // to learn the format another way.
    for (const FormatRow& row : kRows)
        if (row.chosenByName && extension == row.extension) return row.format;
    return std::nullopt;
}

std::string formatNames() {
    std::string names;
    // The separator goes before each name but the first, so none trails at the end.
    for (const FormatRow& row : kRows) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

} // namespace sdc::conv
