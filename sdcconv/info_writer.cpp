/*
 * Builds a plain text report on one document from what the reader hands over, and writes it in one
 * go at the end. summary(), sheetDone() and objects() only store their data; text() turns it into
 * sections, leaving out user fields, versions, objects and damage when there are none. Object
 * lines get their sheet names and cell ranges from objectSheets_, which is fed each sheet as it is
 * done. text() changes nothing and reports whatever has arrived by then, so it belongs after the
 * last of those calls.
 */
#include "info_writer.h"

#include "came_out.h"

#include "host/values/plural.h"

#include <cerrno>
#include <cstdio>
#include <map>

namespace sdc::conv {

using host::plural;

namespace {

constexpr size_t kLabelWidth = 15;

// "  Label          value", later lines of the value indented alike.
void line(std::string& out, std::string_view label, std::string_view value) {
    out += "  ";
    out += label;
    // Values start in column 17: two blanks, then the label filled up to 15. "Character set" has
    // 13 letters and gets two blanks. A longer label still gets one, so it never runs into its
    // value.
    out.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, ' ');
    for (char c : value) {
        if (c == '\n') {
            out += '\n';
            // The same 17 columns, so that later lines stand under the first.
            out.append(kLabelWidth + 2, ' ');
        } else {
            out += c == '\t' ? ' ' : c;
        }
    }
    out += '\n';
}

} // namespace

InfoWriter::InfoWriter(OutputTarget& target, std::string fileName, std::string characterSet,
                       std::vector<std::string> damage)
    : target_(target), fileName_(std::move(fileName)), characterSet_(std::move(characterSet)),
      damage_(std::move(damage)) {}

void InfoWriter::sheetDone(host::Sheet& sheet) {
    // The order of these calls gives the sheets their numbers in the report.
    sheets_.push_back({sheet.name, sheet.rows, sheet.columns, sheet.cellCount, sheet.leftOut});
    objectSheets_.sheetDone(sheet);
}

namespace {

std::string millimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mm);
    return text;
}

// chart "Object 1" on "data2" at E2:I15, 79.99 x 69.99 mm: column chart "Maintitle" of 'data1'!$A$1:$D$3
std::string objectLine(const ObjectSheets& sheets, const host::DocumentObject& o) {
    std::string out = host::objectKindName(o.kind);
    if (!o.name.empty()) out += " \"" + o.name + "\"";
    // Null both for an object on no sheet and for one whose sheet objectSheets_ does not know.
    // Either way the line ends early, as a placement and cell range need a sheet.
    const std::string* sheet = o.onSheet() ? sheets.sheetName(o.sheet) : nullptr;
    if (!sheet) return out + " on a page past the last sheet";
    const host::ObjectPlacement p = sheets.placement(o);
    out += " on \"" + *sheet + "\" at " + sheets.cellsOf(o) + ", " + millimetres(p.widthMm) + " x " +
           millimetres(p.heightMm) + " mm";
    if (o.formula) out += ": " + *o.formula;
    std::vector<std::string> problems;
    if (!o.problem.empty()) problems.push_back(o.problem);
    // Only an object that yields a chart plan gets a type, title and source range; the plan's
    // notes join the object's own problem in one list.
    if (const auto plan = host::planChart(o)) {
        out += std::string(": ") + chartTypeName(plan->type) + " chart";
        if (!plan->title.empty()) out += " \"" + plan->title + "\"";
        out += " of " + sheets.reference(plan->range);
        problems.insert(problems.end(), plan->notes.begin(), plan->notes.end());
    }
    // The first problem opens the bracket and the last closes it: a and b come out as " (a; b)",
    // and an empty list adds nothing.
    for (size_t k = 0; k < problems.size(); ++k) out += (k ? "; " : " (") + problems[k] + (k + 1 == problems.size() ? ")" : "");
    // Names, formulas and titles may hold line breaks. Replacing them last covers everything added
    // above and keeps the object on one line.
    for (char& c : out)
        if (c == '\n' || c == '\t') c = ' ';
    return out;
}

} // namespace

std::string InfoWriter::text() const {
    using namespace host;
    std::string out = fileName_ + "\n";
    line(out, "Character set", characterSet_);
    auto userField = [](const Property& p) { return p.id >= property::kUserFirst && p.id <= property::kUserLast; };
    size_t userFields = 0;
    // Two passes over the properties: this one prints the ordinary ones and counts the user
    // fields, because their heading with the count must come before the fields themselves.
    for (const Property& p : summary_.properties) {
        if (userField(p)) {
            ++userFields;
            continue;
        }
        const PropertyName* name = propertyName(p.id);
        // A property whose id has no known name is still shown, under its number.
        line(out, name ? name->label : "Property " + std::to_string(p.id), isoPropertyValue(p));
    }
    // The user fields under their own heading, by their place in the
    // document (1 to 4), each with the name its author gave it.
    if (userFields != 0) {
        line(out, "User fields", std::to_string(userFields));
        for (const Property& p : summary_.properties) {
            if (!userField(p)) continue;
            // Numbered by id, not by position in the list: if the second field is absent, the
            // others still show as 1, 3 and 4.
            out += "    " + std::to_string(p.id - property::kUserFirst + 1) + ". ";
            out += (p.name.empty() ? "(no name)" : p.name) + ": ";
            for (char c : p.value) out += c == '\n' || c == '\t' ? ' ' : c;
            out += '\n';
        }
    }
    if (!summary_.versions.empty()) {
        line(out, "Versions", std::to_string(summary_.versions.size()));
        for (size_t i = 0; i < summary_.versions.size(); ++i) {
            const Version& v = summary_.versions[i];
            std::string entry = "    " + std::to_string(i + 1) + ". ";
            // A date that cannot be turned into ISO form is shown as it was stored.
            if (!v.date.empty()) entry += isoFromPropertyDate(v.date).value_or(v.date) + "  ";
            entry += v.author;
            // The colon only separates author from comment: "Ann: draft", but just "draft" when no
            // author is given.
            if (!v.comment.empty()) entry += (v.author.empty() ? "" : ": ") + v.comment;
            out += entry + "\n";
        }
    }
    size_t withCells = 0;
    // A sheet counts as having cells when it has at least one row. With three sheets, one of them
    // empty, the line reads "3, 2 with cells".
    for (const SheetLine& s : sheets_) withCells += s.rows != 0;
    line(out, "Sheets",
         withCells == sheets_.size() ? std::to_string(withCells) + " with cells"
                                     : std::to_string(sheets_.size()) + ", " + std::to_string(withCells) + " with cells");
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const SheetLine& s = sheets_[i];
        out += "    " + std::to_string(i + 1) + ". \"" + s.name + "\": ";
        out += s.rows == 0 ? "no cells\n"
                           : plural(s.rows, "row", "rows") + " x " + plural(s.columns, "column", "columns") + ", " +
                                 plural(s.cells, "cell", "cells") + "\n";
    }
    const host::DocumentObjects& objects = objectSheets_.all();
    if (!objects.empty()) {
        // The total includes leftOut, objects that were counted but are not in the list walked
        // below.
        line(out, "Objects", std::to_string(objects.objects.size() + objects.leftOut));
        // Each embedded object on a line of its own (up to a limit), the
        // drawings counted by sheet.
        constexpr size_t kMostLines = 200;
        size_t listed = 0, unlisted = 0;
        // Ordered by sheet index, so the drawing counts follow the order of the sheets whatever
        // order the objects came in.
        std::map<uint32_t, uint64_t> drawings;
        for (const host::DocumentObject& o : objects.objects) {
            if (o.kind == host::ObjectKind::Drawing) {
                ++drawings[o.sheet];
            } else if (listed < kMostLines) {
                // Drawings neither take a number nor use up the limit; object 201 of the other
                // kinds is the first to be only counted.
                out += "    " + std::to_string(++listed) + ". " + objectLine(objectSheets_, o) + "\n";
            } else {
                ++unlisted;
            }
        }
        if (unlisted) out += "    and " + plural(unlisted, "more embedded object", "more embedded objects") + "\n";
        for (const auto& [sheet, count] : drawings) {
            // The marker for no sheet is tested before the lookup; an index without a known name
            // ends in the same wording.
            const std::string* name = sheet != SDC_OBJECT_NO_SHEET ? objectSheets_.sheetName(sheet) : nullptr;
            out += "    " + plural(count, "drawing", "drawings") +
                   (name ? " on \"" + *name + "\"" : std::string(" on pages past the last sheet")) + "\n";
        }
        for (const std::string& note : objects.notes) out += "    " + note + "\n";
    }
    if (!damage_.empty()) {
        // Totals over all sheets, so that the reader can judge how much of a damaged file was
        // recovered.
        uint64_t cells = 0;
        host::CellsLeftOut leftOut;
        for (const SheetLine& s : sheets_) {
            cells += s.cells;
            leftOut += s.leftOut;
        }
        line(out, "Damaged", "converted from a damaged file; the output may be incomplete");
        for (const std::string& what : damage_) out += "    " + what + "\n";
        out += "    came out: " + cameOutText(sheets_.size(), cells, leftOut) + "\n";
    }
    return out;
}

void InfoWriter::finish() {
    const std::string out = text();
    std::FILE* file = target_.file();
    // With an item size of 1 the result is a byte count, so any short write shows. It throws
    // before commit(), so an incomplete report is not committed.
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) throw writeError(target_, errno);
    target_.commit();
}

} // namespace sdc::conv
