#include "csv_writer.h"

#include <cstring>

namespace sdc::conv {

namespace {

// The bytes that make a field need quotes, as one lookup each.
class QuoteTriggers {
public:
    explicit QuoteTriggers(char delimiter) {
        for (char c : {delimiter, '"', '\n', '\r'}) triggers_[static_cast<unsigned char>(c)] = true;
    }
    bool any(std::string_view text) const {
        for (char c : text)
            if (triggers_[static_cast<unsigned char>(c)]) return true;
        return false;
    }
    // Copies text to the buffer while looking; keeps the copy only when no
    // byte needs quotes. Most fields are short and plain: one pass for both.
    bool putPlain(OutputBuffer& out, std::string_view text) const {
        if (text.size() > OutputBuffer::kCapacity) {
            if (any(text)) return false;
            out.put(text);
            return true;
        }
        char* to = out.room(text.size());
        bool found = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            to[i] = c;
            found |= triggers_[static_cast<unsigned char>(c)];
        }
        if (found) return false;
        out.wrote(text.size());
        return true;
    }

private:
    bool triggers_[256]{};
};

void putField(OutputBuffer& out, std::string_view text, const QuoteTriggers& triggers) {
    if (triggers.putPlain(out, text)) return;
    out.put('"');
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"') {
            out.put(text.substr(start, i + 1 - start)); // the quote, then its double
            start = i;
        }
    out.put(text.substr(start));
    out.put('"');
}

} // namespace

void writeCsvSheet(OutputBuffer& out, const host::Sheet& sheet, const CsvOptions& options, int64_t dateBase) {
    const std::string_view lineEnd = options.crlf ? "\r\n" : "\n";
    char number[host::kValueTextSize];
    const QuoteTriggers triggers(options.delimiter);
    sheet.forEachRow([&](uint32_t, std::span<const host::Cell* const> cells) {
        uint32_t delimiters = 0; // so far in this record
        for (const host::Cell* cell : cells) {
            for (; delimiters < cell->column; ++delimiters) out.put(options.delimiter);
            if (cell->kind == host::CellKind::Text)
                putField(out, sheet.text(*cell), triggers);
            else
                putField(out, valueText(number, *cell, dateBase).text, triggers);
        }
        for (; delimiters + 1 < sheet.columns; ++delimiters) out.put(options.delimiter);
        out.put(lineEnd);
    });
}

CsvSheetWriter::CsvSheetWriter(OutputTarget& target, CsvOptions options, SheetChoice choice)
    : target_(target), options_(options), choice_(std::move(choice)) {}

bool CsvSheetWriter::wantsCells(uint32_t index, const std::string& name) {
    ++sheetsSeen_;
    names_.push_back(name);
    if (found_) return false;
    if (choice_.number) return index + 1 == *choice_.number;
    if (choice_.name) return name == *choice_.name;
    return index == 0;
}

void CsvSheetWriter::sheetDone(host::Sheet& sheet) {
    if (!sheet.kept || found_) return;
    found_ = true;
    chosen_.swap(sheet);
}

bool CsvSheetWriter::satisfied() const {
    // Without a choice the note about other sheets needs a second sheet seen.
    return found_ && (choice_.given() || sheetsSeen_ > 1);
}

void CsvSheetWriter::finish() {
    if (!found_) {
        std::string known;
        for (const std::string& n : names_) known += (known.empty() ? "" : ", ") + ("\"" + n + "\"");
        const std::string wanted =
            choice_.number ? "no sheet " + std::to_string(*choice_.number) : "no sheet named \"" + *choice_.name + "\"";
        throw OutputError(wanted + " (the sheets are " + known + ")");
    }
    {
        OutputBuffer out(target_.file());
        writeCsvSheet(out, chosen_, options_, dateBase_);
        if (!out.flush()) throw writeError(target_, out.error());
    }
    target_.commit();
}

CsvAllSheetsWriter::CsvAllSheetsWriter(std::filesystem::path directory, std::string stem, std::string extension,
                                       NameRegistry& names, CsvOptions options)
    : directory_(std::move(directory)), stem_(std::move(stem)), extension_(std::move(extension)), names_(names),
      options_(options) {}

void CsvAllSheetsWriter::sheetDone(host::Sheet& sheet) {
    const std::string part = safeFileComponent(sheet.name, "sheet" + std::to_string(sheet.index + 1));
    const std::string fileName = names_.claim(stem_ + "-" + part, extension_);
    auto file = std::make_unique<AtomicFile>(directory_ / fileName);
    OutputBuffer out(file->file());
    writeCsvSheet(out, sheet, options_, dateBase_);
    if (!out.flush())
        throw OutputError("cannot write " + file->target().string() + ": " + std::strerror(out.error()));
    file->close(); // a document may have hundreds of sheets: keep no descriptor open
    pending_.push_back(std::move(file));
}

void CsvAllSheetsWriter::finish() {
    for (auto& file : pending_) file->commit();
}

std::vector<std::filesystem::path> CsvAllSheetsWriter::written() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& file : pending_) paths.push_back(file->target());
    return paths;
}

} // namespace sdc::conv
