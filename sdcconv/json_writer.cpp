/*
 * Turns a document into JSON text piece by piece, with brackets and commas written by hand, so
 * each step relies on where the one before left off. summary opens the root object and leaves the
 * "sheets" array open, sheetDone adds one element to it, and finish closes it, adds the objects
 * and commits the target. Number format codes gathered by cellStyle are read when a sheet ends, so
 * a style has to arrive before the sheet that uses it. Texts pass through one escaping routine,
 * with a faster path for those that need no escape.
 */
#include "json_writer.h"

#include "byte_words.h"
#include "sheet_rows.h"
#include "xlsx_styles.h"

#include "file_naming.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sdc::conv {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Calls put for each piece of text's JSON form, without the quotes.
template <class Put>
void escaped(std::string_view text, Put&& put) {
    // The first byte not yet handed to put. Runs without escapes go out whole: a"b becomes the
    // pieces a, \" and b. A piece may be empty, as when the text starts with a quote.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned matters here: bytes from 0x80 up, the parts of longer UTF-8
        // characters, must not compare as below 0x20. They pass through unchanged.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        put(text.substr(start, i - start));
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\n': put("\\n"); break;
        case '\t': put("\\t"); break;
        case '\r': put("\\r"); break;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            put(std::string_view(u, 6));
        }
        }
        start = i + 1;
    }
    put(text.substr(start));
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    escaped(text, [&](std::string_view piece) { out += piece; });
    out += '"';
}

JsonWriter::JsonWriter(OutputTarget& target, std::string fileName)
    : target_(target), out_(target.file()), fileName_(std::move(fileName)) {}

void JsonWriter::string(std::string_view text) {
    // Most texts need no escape: copied in one go while they are looked at,
    // eight bytes at a time.
    const size_t size = text.size();
    // The two quotes need room as well, so only a text of at most kCapacity - 2 bytes can be
    // placed in one piece; a longer one takes the slower path.
    if (size <= OutputBuffer::kCapacity - 2) [[likely]] {
        char* to = out_.room(size + 2);
        to[0] = '"';
        const uint64_t escapes = byte_words::copyLooking(to + 1, text.data(), size, [](uint64_t word) {
            return byte_words::controlBytes(word) | byte_words::holds(word, byte_words::spread('"')) |
                   byte_words::holds(word, byte_words::spread('\\'));
        });
        // A nonzero result means that a control byte, a quote or a backslash was seen. The copy is
        // then given up: wrote is not called for it, and escapedString writes the text from its
        // beginning.
        if (!escapes) [[likely]] {
            to[size + 1] = '"';
            out_.wrote(size + 2);
            return;
        }
    }
    escapedString(text);
}

void JsonWriter::escapedString(std::string_view text) {
    out_.put('"');
    escaped(text, [&](std::string_view piece) { out_.put(piece); });
    out_.put('"');
}

void JsonWriter::fileNameString(std::string_view name) {
    // A file name is bytes, not always UTF-8: a byte that starts no UTF-8
    // character is written as the escape of U+DC00 plus the byte, the form
    // that gives the name back byte for byte (Python's surrogateescape).
    auto put = [&](std::string_view piece) { out_.put(piece); };
    out_.put('"');
    size_t run = 0; // where the UTF-8 since the last stray byte starts
    for (size_t i = 0; i < name.size();) {
        if (const size_t n = utf8SequenceLength(name, i)) {
            i += n;
            continue;
        }
        // The valid part before the stray byte goes out first, through escaped, since it can hold
        // quotes or control characters of its own.
        escaped(name.substr(run, i - run), put);
        const auto byte = static_cast<unsigned char>(name[i]);
        const char u[6] = {'\\', 'u', 'd', 'c', kHex[byte >> 4], kHex[byte & 15]};
        out_.put(std::string_view(u, 6));
        // Only the stray byte is passed over; the one after it is tested afresh as the start of a
        // character.
        run = ++i;
    }
    escaped(name.substr(run), put);
    out_.put('"');
}

void JsonWriter::key(std::string_view name) {
    string(name);
    out_.put(": ");
}

void JsonWriter::summary(const host::DocumentSummary& summary) {
    using namespace host;
    // Kept for sheetDone, which needs it to turn date cells into text; the summary therefore has
    // to come before the sheets.
    dateBase_ = summary.dateBase;
    started_ = true;
    out_.put("{\n  ");
    key("file");
    fileNameString(fileName_);
    out_.put(",\n  ");
    key("properties");
    out_.put('{');
    bool first = true;
    auto next = [&] {
        out_.put(first ? "\n    " : ",\n    ");
        first = false;
    };
    // The first callback takes single entries, where text marked as an integer goes out without
    // quotes and unescaped. The second takes the user fields together, as one array of name and
    // value pairs.
    host::forEachPropertyEntry(
        summary,
        [&](const std::string& name, const std::string& text, bool integer) {
            next();
            key(name);
            if (integer)
                out_.put(text);
            else
                string(text);
        },
        [&](const std::vector<const Property*>& fields) {
            next();
            key("user_fields");
            out_.put('[');
            for (size_t i = 0; i < fields.size(); ++i) {
                out_.put(i ? ", {" : "{");
                key("name");
                string(fields[i]->name);
                out_.put(", ");
                key("value");
                string(fields[i]->value);
                out_.put('}');
            }
            out_.put(']');
        });
    // If first is still true no property was written, and the brace closes on the same line as {}.
    out_.put(first ? "},\n  " : "\n  },\n  ");
    key("versions");
    out_.put('[');
    for (size_t i = 0; i < summary.versions.size(); ++i) {
        const Version& v = summary.versions[i];
        out_.put(i ? ",\n    {" : "\n    {");
        key("author");
        string(v.author);
        out_.put(", ");
        key("comment");
        string(v.comment);
        out_.put(", ");
        key("date");
        // A date that cannot be turned into ISO form is kept as the document gives it; only an
        // empty one becomes null.
        const auto iso = isoFromPropertyDate(v.date);
        if (iso)
            string(*iso);
        else if (v.date.empty())
            out_.put("null");
        else
            string(v.date);
        out_.put('}');
    }
    out_.put(summary.versions.empty() ? "],\n  " : "\n  ],\n  ");
    key("sheets");
    out_.put('[');
}

namespace {

// The names carry their own quotes, because the caller puts them out raw and null must stay
// unquoted. A number that is NaN or infinite has null here, as it has in the data.
std::string_view typeName(const host::Cell& cell) {
    switch (cell.kind) {
    case host::CellKind::Text: return "\"text\"";
    case host::CellKind::Boolean: return "\"boolean\"";
    case host::CellKind::Date: return "\"date\"";
    case host::CellKind::Time: return "\"time\"";
    case host::CellKind::DateTime: return "\"datetime\"";
    case host::CellKind::Number: break;
    }
    return std::isfinite(cell.number) ? "\"number\"" : "null";
}

} // namespace

// Goes over the rows once for the data and again for the types, and formats goes over them further
// if codes are known. The sheet is handed to objectSheets_ as well, which writeObjects later asks
// for sheet names and cell references.
void JsonWriter::sheetDone(host::Sheet& sheet) {
    out_.put(sheets_++ ? ",\n    {" : "\n    {");
    key("name");
    string(sheet.name);
    out_.put(", ");
    key("rows");
    char number[host::kValueTextSize];
    out_.put(std::string_view(number, host::formatNumber(number, sheet.rows)));
    out_.put(", ");
    key("columns");
    out_.put(std::string_view(number, host::formatNumber(number, sheet.columns)));
    out_.put(",\n      ");
    key("data");
    out_.put('[');
    std::optional<SheetStyles> styles; // --as-shown: each value's text beside it
    if (shown_) styles.emplace(sheet.styleRuns);
    sheet.forEachRow([&](uint32_t row, std::span<const host::Cell* const> cells) {
        out_.put(row ? ",\n        [" : "\n        [");
        uint32_t column = 0;
        for (const host::Cell* cell : cells) {
            // Fills the gap before the cell, which relies on cells coming in ascending column
            // order. Cells in columns 1 and 3 give: null, value, null, value.
            for (; column < cell->column; ++column) out_.put(column ? ", null" : "null");
            if (column) out_.put(", ");
            ++column;
            // A formula cell is its value with the formula beside it.
            const std::string_view formula = sheet.formula(*cell);
            const bool withText = styles && cell->kind != host::CellKind::Text;
            // A time that carries whole days is its time of day and the days.
            const int64_t days = cell->kind == host::CellKind::Time ? wholeDays(cell->number) : 0;
            // A value with nothing beside it stands bare in the row; otherwise it becomes an
            // object, such as {"value": 3, "formula": "=A1+A2"}.
            const bool object = !formula.empty() || withText || days != 0;
            if (object) {
                out_.put('{');
                key("value");
            }
            if (cell->kind == host::CellKind::Text) {
                string(sheet.text(*cell));
            } else if (cell->kind == host::CellKind::Boolean) {
                out_.put(cell->number != 0 ? "true" : "false");
            } else if (!std::isfinite(cell->number)) {
                out_.put("null"); // JSON has no NaN or infinity
            } else {
                // Straight into the output: a number as it is, a date or
                // time (which holds nothing to escape) in quotes.
                char* at = out_.room(host::kValueTextSize + 2);
                if (cell->kind == host::CellKind::Number) {
                    out_.wrote(host::formatNumber(at, cell->number));
                } else if (const ValueText value = valueText(at + 1, *cell, dateBase_); value.temporal) {
                    at[0] = '"';
                    at[value.text.size() + 1] = '"';
                    out_.wrote(value.text.size() + 2);
                } else {
                    // Not a date or time after all, so it gets no quotes and moves back over the
                    // byte kept for one. The two ranges overlap, hence memmove.
                    std::memmove(at, at + 1, value.text.size());
                    out_.wrote(value.text.size());
                }
            }
            if (days != 0) {
                out_.put(", ");
                key("days");
                out_.put(std::string_view(number, host::formatNumber(number, double(days))));
            }
            if (!formula.empty()) {
                out_.put(", ");
                key("formula");
                formulaText_.assign("=").append(formula);
                string(formulaText_);
            }
            // withText is true only if styles was filled, which happens only when shown_ is set,
            // so both can be dereferenced here.
            if (withText) {
                out_.put(", ");
                key("text");
                shownText_.clear();
                shown_->append(*cell, styles->at(cell->column, row), dateBase_, shownText_);
                string(shownText_);
            }
            if (object) out_.put('}');
        }
        out_.put(']');
    });
    out_.put(sheet.rows ? "\n      ],\n      " : "],\n      ");
    // What each value is (a date and a text are both strings in the data),
    // for the rows that hold cells, by row number from 0, in the rows' shape.
    key("types");
    out_.put('{');
    bool first = true;
    sheet.forEachRow([&](uint32_t row, std::span<const host::Cell* const> cells) {
        // Rows without cells are left out, which is why first changes only after an entry is
        // written and not with the row number.
        if (cells.empty()) return;
        rowEntry(first, row, cells, [&](const host::Cell& cell) { out_.put(typeName(cell)); });
        first = false;
    });
    out_.put(first ? "}" : "\n      }");
    formats(sheet);
    out_.put('}');
    objectSheets_.sheetDone(sheet);
}

void JsonWriter::cellStyle(const host::CellStyle& style) {
    DocumentWriter::cellStyle(style);
    // Empty codes and General are not stored, so a style number missing from the map means that
    // there is no code to report.
    if (!style.numberFormat.empty() && style.numberFormat != "General")
        styleFormats_[style.fields[kStyleFieldNumber]] = style.numberFormat;
}

// The number format code of each number that has one, by row; rows
// without one are left out, and so is the whole when no number has one.
void JsonWriter::formats(host::Sheet& sheet) {
    if (styleFormats_.empty()) return;
    const SheetStyles styles(sheet.styleRuns);
    // Gives null for texts and booleans whatever their style. The pointer leads into
    // styleFormats_, which must not change while it is in use.
    auto codeOf = [&](const host::Cell& cell) -> const std::string* {
        if (cell.kind == host::CellKind::Text || cell.kind == host::CellKind::Boolean) return nullptr;
        auto found = styleFormats_.find(styles.at(cell.column, cell.row));
        return found == styleFormats_.end() ? nullptr : &found->second;
    };
    bool first = true;
    sheet.forEachRow([&](uint32_t row, std::span<const host::Cell* const> cells) {
        // The whole row is looked at before anything is written, since rowEntry writes as it goes
        // and a row cannot be taken back.
        bool any = false;
        for (const host::Cell* cell : cells) any = any || codeOf(*cell) != nullptr;
        if (!any) return;
        // The key and its brace wait for the first row that has a code, so a sheet without one
        // gets no "formats" at all.
        if (first) {
            out_.put(",\n      ");
            key("formats");
            out_.put('{');
        }
        rowEntry(first, row, cells, [&](const host::Cell& cell) {
            if (const std::string* code = codeOf(cell))
                string(*code);
            else
                out_.put("null");
        });
        first = false;
    });
    if (!first) out_.put("\n      }");
}

namespace {

std::string millimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mm);
    return text;
}

} // namespace

// Called for each object; one that yields no chart plan adds nothing. The output starts with a
// comma, so it must follow another entry of the same object.
void JsonWriter::writeChart(const host::DocumentObject& object) {
    const std::optional<host::ChartPlan> plan = host::planChart(object);
    if (!plan) return;
    out_.put(",\n      ");
    key("chart");
    out_.put('{');
    key("type");
    string(chartTypeName(plan->type));
    // Starts with a comma too, so it cannot write the first entry of an object. An empty value
    // becomes null, not an empty string.
    auto text = [&](const char* name, const std::string& value) {
        out_.put(", ");
        key(name);
        if (value.empty()) out_.put("null");
        else string(value);
    };
    text("title", plan->title);
    text("x_axis_title", plan->xAxisTitle);
    text("y_axis_title", plan->yAxisTitle);
    out_.put(", ");
    key("legend");
    out_.put(plan->legend ? "true" : "false");
    text("range", objectSheets_.reference(plan->range));
    out_.put(",\n        ");
    key("categories");
    out_.put('[');
    for (size_t k = 0; k < plan->categories.size(); ++k) {
        if (k) out_.put(", ");
        string(plan->categories[k]);
    }
    out_.put("],\n        ");
    key("series");
    out_.put('[');
    for (size_t k = 0; k < plan->series.size(); ++k) {
        out_.put(k ? ",\n          {" : "\n          {");
        key("name");
        string(plan->series[k].name);
        text("values", objectSheets_.reference(plan->series[k].values));
        // There may be fewer colours than series; a series past the end of the list has no
        // "colour" key.
        if (k < plan->colours.size()) {
            char colour[8];
            // Six digits with leading zeros: 0xFF00 gives 00FF00.
            std::snprintf(colour, sizeof colour, "%06X", unsigned(plan->colours[k]));
            text("colour", colour);
        }
        out_.put('}');
    }
    out_.put(plan->series.empty() ? "]" : "\n        ]");
    if (!plan->notes.empty()) {
        out_.put(",\n        ");
        key("notes");
        out_.put('[');
        for (size_t k = 0; k < plan->notes.size(); ++k) {
            if (k) out_.put(", ");
            string(plan->notes[k]);
        }
        out_.put(']');
    }
    out_.put('}');
}

// The objects on the sheets, in the order of their pages; nothing for a
// document without any.
void JsonWriter::writeObjects() {
    const host::DocumentObjects& all = objectSheets_.all();
    if (all.objects.empty()) return;
    out_.put(",\n  ");
    key("objects");
    out_.put('[');
    bool first = true;
    for (const host::DocumentObject& o : all.objects) {
        // Null when the object is not on a sheet or no name is found for its sheet; "sheet" and
        // "anchor" are then both null.
        const std::string* sheet = o.onSheet() ? objectSheets_.sheetName(o.sheet) : nullptr;
        out_.put(first ? "\n    {" : ",\n    {");
        first = false;
        key("kind");
        string(host::objectKindName(o.kind));
        out_.put(", ");
        key("name");
        if (o.name.empty()) out_.put("null");
        else string(o.name);
        out_.put(", ");
        key("sheet");
        if (sheet) string(*sheet);
        else out_.put("null");
        out_.put(", ");
        key("anchor");
        if (sheet) string(objectSheets_.cellsOf(o));
        else out_.put("null");
        out_.put(", ");
        key("size_mm");
        const host::ObjectPlacement p = objectSheets_.placement(o);
        out_.put("[" + millimetres(p.widthMm) + ", " + millimetres(p.heightMm) + "]");
        if (o.formula) {
            out_.put(", ");
            key("formula");
            string(*o.formula);
        }
        if (!o.problem.empty()) {
            out_.put(", ");
            key("problem");
            string(o.problem);
        }
        writeChart(o);
        out_.put('}');
    }
    out_.put("\n  ]");
}

void JsonWriter::finish() {
    // A document that ended before its summary still gets the full outline, with an empty summary
    // and no sheets.
    if (!started_) {
        host::DocumentSummary none;
        summary(none);
    }
    out_.put(sheets_ ? "\n  ]" : "]");
    writeObjects();
    out_.put("\n}\n");
    // The buffer must be emptied before the commit. A failed write throws here, so commit is not
    // reached with part of the text missing.
    if (!out_.flush()) throw writeError(target_, out_.error());
    target_.commit();
}

} // namespace sdc::conv
