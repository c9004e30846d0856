#include "csv_writer.h"

#include "byte_words.h"
#include "interruption.h"
#include "ordered_stretch_pool.h"
#include "sheet_rows.h"

#include "xlsx_styles.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace sdc::conv {

namespace {

// The bytes that make a field need quotes or escapes: the delimiter, CR and
// LF, and '"' for CSV or tab and backslash for TSV.
class QuoteTriggers {
public:
    QuoteTriggers(char delimiter, bool escapes) {
        const char triggers[] = {delimiter, '\n', '\r', escapes ? '\\' : '"', escapes ? '\t' : delimiter};
        for (char c : triggers) triggers_[static_cast<unsigned char>(c)] = true;
        delimiter_ = byte_words::spread(delimiter);
        quote_ = byte_words::spread(escapes ? '\\' : '"');
    }
    bool any(std::string_view text) const {
        for (char c : text)
            if (triggers_[static_cast<unsigned char>(c)]) return true;
        return false;
    }
    // Copies text to the buffer while looking; keeps the copy only when no
    // byte needs quotes. Most fields are short and plain: one pass for both,
    // eight bytes at a time, looking for the quote, the delimiter and any
    // control byte; a field that has one is looked at again byte by byte.
    bool putPlain(OutputBuffer& out, std::string_view text) const {
        const size_t size = text.size();
        if (size > OutputBuffer::kCapacity) {
            if (any(text)) return false;
            out.put(text);
            return true;
        }
        const uint64_t suspect = byte_words::copyLooking(out.room(size), text.data(), size, [&](uint64_t word) {
            return byte_words::controlBytes(word) | byte_words::holds(word, quote_) |
                   byte_words::holds(word, delimiter_);
        });
        if (suspect && any(text)) return false;
        out.wrote(size);
        return true;
    }

private:
    bool triggers_[256]{};
    uint64_t delimiter_ = 0, quote_ = 0;
};

// A field with a byte that needs quotes: rare, kept out of the writer's loop.
[[gnu::noinline]] void putQuoted(OutputBuffer& out, std::string_view text) {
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

// A TSV field with a byte that needs an escape, as the COPY text format has it.
[[gnu::noinline]] void putEscaped(OutputBuffer& out, std::string_view text, char delimiter) {
    for (char c : text) {
        switch (c) {
        case '\t': out.put("\\t"); break;
        case '\n': out.put("\\n"); break;
        case '\r': out.put("\\r"); break;
        case '\\': out.put("\\\\"); break;
        default:
            if (c == delimiter) out.put('\\');
            out.put(c);
        }
    }
}

inline void putField(OutputBuffer& out, std::string_view text, const QuoteTriggers& triggers,
                     const CsvOptions& options) {
    if (triggers.putPlain(out, text)) return;
    if (options.escapes) putEscaped(out, text, options.delimiter);
    else putQuoted(out, text);
}

// A date or date-time in the pattern asked for; the ISO text for the rest.
std::string_view cellText(char* number, char* patterned, size_t room, const host::Cell& cell, const CsvOptions& options,
                          int64_t dateBase) {
    const bool dated = cell.kind == host::CellKind::Date || cell.kind == host::CellKind::DateTime;
    if (dated && !options.dateFormat.empty()) {
        const auto split = host::splitDays(cell.number, dateBase);
        const host::CivilDate date = host::civilFromJulianDay(split ? split->julianDay : 0);
        if (split && date.year >= 0 && date.year <= 9999) {
            std::tm tm{};
            tm.tm_year = int(date.year) - 1900;
            tm.tm_mon = int(date.month) - 1;
            tm.tm_mday = int(date.day);
            const int64_t seconds = split->millisOfDay / 1000;
            tm.tm_hour = int(seconds / 3600);
            tm.tm_min = int(seconds / 60 % 60);
            tm.tm_sec = int(seconds % 60);
            timegm(&tm); // fills in the weekday and the day of the year, for %a, %j and their kind
            if (const size_t n = std::strftime(patterned, room, options.dateFormat.c_str(), &tm)) return {patterned, n};
        }
    }
    return valueText(number, cell, dateBase).text;
}

} // namespace

// Every byte the text of a number (formatNumber: 1.5e-07, -inf, nan), a date
// or a time (formatTemporal: 2000-01-01T23:24:25.5) may hold.
constexpr char kValueBytes[] = "0123456789+-.eE:Tinfa";

// Below this a sheet is written by one thread: starting others costs more.
constexpr uint64_t kCellsForThreads = 100000;
// A large sheet is shared out to helper threads in stretches of rows of
// about this many cells, written to memory and then to the output in order.
constexpr uint64_t kCellsPerStretch = 32768;
// Stretches written and waiting for their turn hold at most about this
// much (the next one in order is always started), so that the text of a
// sheet is never held whole beside the sheet.
constexpr uint64_t kWaitingBytes = 16 << 20;

namespace {

// The rows of a sheet by stretches on helper threads, each written to
// memory, while this thread hands each stretch to the output as its turn
// comes. The text is the one a single thread writes.
template <class WriteRows>
void writeStretchesAside(OutputBuffer& out, const host::Sheet& sheet, unsigned helperCount, WriteRows& writeRows) {
    const uint64_t rowsPer =
        std::max<uint64_t>(1024, kCellsPerStretch * sheet.rows / std::max<uint64_t>(1, sheet.cells().size()));
    const size_t count = size_t((sheet.rows + rowsPer - 1) / rowsPer);
    auto first = [&](size_t stretch) { return uint32_t(std::min<uint64_t>(sheet.rows, stretch * rowsPer)); };
    struct Stretch {
        std::vector<std::string> pieces;
        uint64_t bytes() const {
            uint64_t sum = 0;
            for (const std::string& piece : pieces) sum += piece.size();
            return sum;
        }
    };
    runOrderedStretches<Stretch>(
        count, helperCount, kWaitingBytes,
        [&] {
            return [&](size_t i, Stretch& s) {
                OutputBuffer memory(&s.pieces);
                writeRows(memory, first(i), first(i + 1));
                memory.flush();
            };
        },
        [&](Stretch& s) {
            for (std::string& piece : s.pieces) {
                out.put(piece);
                std::string().swap(piece); // given back as soon as written
            }
        });
}

// Keeps bytes in a budget while it lives.
class Kept {
public:
    Kept(host::MemoryBudget& memory, uint64_t bytes) : memory_(memory), bytes_(bytes) { memory_.keep(bytes_); }
    ~Kept() { memory_.giveBack(bytes_); }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

private:
    host::MemoryBudget& memory_;
    uint64_t bytes_;
};

} // namespace

void writeCsvSheet(OutputBuffer& out, const host::Sheet& sheet, const CsvOptions& options, int64_t dateBase,
                   host::MemoryBudget& memory, const host::ShownCells* shown) {
    const std::string_view lineEnd = options.crlf ? "\r\n" : "\n";
    const QuoteTriggers triggers(options.delimiter, options.escapes);
    // A number, date or time is written straight into the output where no
    // byte of its text can be the delimiter (nor a quote, a control byte or
    // a backslash, which none holds); a date by a pattern is looked at.
    const bool plainValues = std::string_view(kValueBytes).find(options.delimiter) == std::string_view::npos;
    const bool patterned = !options.dateFormat.empty();
    std::vector<size_t> readable; // found once when the rows are shared out; empty: one pass
    auto writeRows = [&](OutputBuffer& to, uint32_t begin, uint32_t end) {
        char number[host::kValueTextSize];
        std::string formula; // "=" and a cell's expression
        char dated[256];
        std::string text; // a cell as shown
        // Each stretch finds the styles of its own cells.
        std::optional<SheetStyles> styles;
        if (shown) styles.emplace(sheet.styleRuns);
        auto record = [&](uint32_t row, std::span<const host::Cell* const> cells) {
            uint32_t delimiters = 0; // so far in this record
            for (const host::Cell* cell : cells) {
                for (; delimiters < cell->column; ++delimiters) to.put(options.delimiter);
                if (options.formulas && cell->hasFormula && !sheet.formula(*cell).empty())
                    putField(to, formula.assign("=").append(sheet.formula(*cell)), triggers, options);
                else if (cell->kind == host::CellKind::Text)
                    putField(to, sheet.text(*cell), triggers, options);
                else if (shown) {
                    text.clear();
                    shown->append(*cell, styles->at(cell->column, row), dateBase, text);
                    putField(to, text, triggers, options);
                } else if (plainValues &&
                           !(patterned && (cell->kind == host::CellKind::Date || cell->kind == host::CellKind::DateTime))) {
                    char* at = to.room(host::kValueTextSize);
                    to.wrote(valueText(at, *cell, dateBase).text.size());
                } else
                    putField(to, cellText(number, dated, sizeof dated, *cell, options, dateBase), triggers, options);
            }
            for (; delimiters + 1 < sheet.columns; ++delimiters) to.put(options.delimiter);
            to.put(lineEnd);
        };
        if (readable.empty()) sheet.forEachRow(record);
        else sheet.forEachRowIn(begin, end, readable, record);
    };
    // Helpers only where the budget has room for what waits for its turn.
    const bool shared = options.sheetThreads > 1 && sheet.cells().size() >= kCellsForThreads &&
                        sheet.rowsReadableInStretches() && memory.fits(kWaitingBytes);
    if (!shared) {
        writeRows(out, 0, sheet.rows);
        return;
    }
    const Kept waiting(memory, kWaitingBytes);
    readable = sheet.readableRunEnds();
    writeStretchesAside(out, sheet, options.sheetThreads, writeRows);
}

CsvSheetWriter::CsvSheetWriter(OutputTarget& target, CsvOptions options, SheetChoice choice,
                               host::MemoryBudget& memory)
    : target_(target), options_(options), choice_(std::move(choice)), memory_(memory) {}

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
    memory_.keepHandedSheet(chosen_.heldBytes()); // until the document is through
}

bool CsvSheetWriter::satisfied() const {
    // Without a choice the note about other sheets needs a second sheet seen.
    return found_ && (choice_.given() || sheetsSeen_ > 1);
}

std::string missingSheetMessage(const SheetChoice& choice, const std::vector<std::string>& names) {
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "" : ", ") + ("\"" + n + "\"");
    const std::string wanted =
        choice.number ? "no sheet " + std::to_string(*choice.number) : "no sheet named \"" + *choice.name + "\"";
    return wanted + " (the sheets are " + known + ")";
}

void CsvSheetWriter::finish() {
    if (!found_) throw OutputError(missingSheetMessage(choice_, names_));
    {
        OutputBuffer out(target_.file());
        writeCsvSheet(out, chosen_, options_, dateBase_, memory_, shown_ ? &*shown_ : nullptr);
        if (!out.flush()) throw writeError(target_, out.error());
    }
    target_.commit();
}

std::string CsvSheetWriter::note() const {
    std::string note;
    if (!choice_.given() && sheetsSeen_ > 1)
        note = "wrote the first of several sheets, \"" + chosen_.name +
               "\"; -f info lists them, --sheet picks one, --all-sheets -o DIR writes each";
    if (chosen_.cellCount == 0)
        note += (note.empty() ? "" : "; ") + std::string("sheet ") + std::to_string(chosen_.index + 1) + " \"" +
                chosen_.name + "\" holds no cells: the output is empty";
    if (const std::string days = shown_ ? std::string() : timesWithDaysNote(timesWithDays(chosen_)); !days.empty())
        note += (note.empty() ? "" : "; ") + days;
    return note;
}

CsvAllSheetsWriter::CsvAllSheetsWriter(std::shared_ptr<const OutputDirectory> directory, std::string stem,
                                       std::string extension, NameRegistry& names, CsvOptions options,
                                       Existing existing, OutputBudget* budget, host::MemoryBudget& memory)
    : directory_(std::move(directory)), stem_(std::move(stem)), extension_(std::move(extension)), names_(names),
      options_(options), existing_(existing), budget_(budget), memory_(memory) {}

// What a sheet's file waiting to be committed keeps, with its name:
// about 1 KB, measured over documents of 16,000 and 64,000 sheets.
constexpr uint64_t kBytesPerWaitingFile = 1024;

void CsvAllSheetsWriter::sheetDone(host::Sheet& sheet) {
    memory_.keep(kBytesPerWaitingFile);
    if (!shown_) timesWithDays_ += timesWithDays(sheet);
    const std::string part = safeFileComponent(sheet.name, "sheet" + std::to_string(sheet.index + 1));
    const std::string fileName = names_.claim(stem_ + "-" + part, extension_);
    directory_->checkNotSpecial(fileName);
    auto file = std::make_unique<AtomicFile>(directory_, fileName, existing_);
    {
        std::optional<BudgetedFile> counted;
        if (budget_) counted.emplace(file->file(), *budget_);
        OutputBuffer out(counted ? counted->file() : file->file());
        writeCsvSheet(out, sheet, options_, dateBase_, memory_, shown_ ? &*shown_ : nullptr);
        if (!out.flush())
            throw OutputError("cannot write " + file->target().string() + ": " + std::strerror(out.error()));
    }
    file->park(); // a document may have thousands of sheets: keep no descriptor open
    pending_.push_back(std::move(file));
}

void CsvAllSheetsWriter::finish() {
    // Every name must take its file before any is put in place.
    for (auto& file : pending_) directory_->checkNotSpecial(file->target().filename().string());
    // The files cannot be put in place at once: a journal lists them until
    // all are, so that a run stopped halfway (or a later run, after a kill)
    // removes those already there, and none is left looking finished. The
    // files they replace keep a second name meanwhile, and are put back.
    const int dir = directory_->fd();
    std::string journal;
    std::vector<std::string> previous(pending_.size());
    auto dropPreviousFiles = [&] {
        for (const std::string& name : previous) dropPrevious(dir, name);
    };
    if (pending_.size() > 1) {
        std::vector<JournalEntry> entries;
        for (size_t i = 0; i < pending_.size(); ++i) {
            entries.push_back(pending_[i]->journalEntry());
            if (existing_ == Existing::Replace)
                entries.back().previous = previous[i] = keepPrevious(dir, entries.back().name, directory_->nameMax());
        }
        try {
            journal = writeJournal(dir, stem_, directory_->nameMax(), entries);
        } catch (...) {
            dropPreviousFiles();
            throw;
        }
    }
    auto closeJournal = [&](bool undo) {
        if (journal.empty()) return;
        std::lock_guard lock(TemporaryNames::lock());
        TemporaryNames::removeJournal(dir, journal);
        if (undo) undoJournal(dir, journal);
        else ::unlinkat(dir, journal.c_str(), 0);
        releaseFolder(dir);
        dropPreviousFiles(); // put back already where undone
    };
    // -n keeps each sheet's file that is there, and writes the others.
    try {
        for (auto& file : pending_) {
            try {
                file->commit();
            } catch (const OutputExists&) {
                ++kept_;
            }
        }
    } catch (...) {
        closeJournal(true);
        throw;
    }
    closeJournal(false);
    if (kept_ != 0 && kept_ == pending_.size())
        throw OutputExists("the files of every sheet exist; kept as they are (--no-clobber)");
}

std::string CsvAllSheetsWriter::note() const {
    std::string note;
    if (kept_ != 0)
        note = std::to_string(kept_) + " of the " + std::to_string(pending_.size()) +
               " sheets' files exist; kept as they are (--no-clobber)";
    if (const std::string days = timesWithDaysNote(timesWithDays_); !days.empty())
        note += (note.empty() ? "" : "; ") + days;
    return note;
}

std::vector<std::filesystem::path> CsvAllSheetsWriter::written() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& file : pending_) paths.push_back(file->target());
    return paths;
}

} // namespace sdc::conv
