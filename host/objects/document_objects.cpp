/*
 * Turns the filter's calls about objects and chart ranges into one list of objects with notes. The
 * calls are copied as they come, their names still in the document's bytes. Once they are in,
 * assemble decodes the names, asks the lookup what a named storage holds, and then joins the chart
 * ranges to the objects by decoded name. Trouble with one object goes into its problem text and
 * trouble with the document into the notes, so a damaged part does not stop the rest. countObjects
 * words a summary of the result.
 */
#include "host/objects/document_objects.h"

#include "host/values/character_set.h"
#include "interface/filter_abi.h"

#include <algorithm>
#include <map>

namespace sdc::host {

const char* objectKindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Chart: return "chart";
    case ObjectKind::Formula: return "formula";
    case ObjectKind::Drawing: return "drawing";
    case ObjectKind::Other: return "other";
    }
    // Reached by a value that is none of the enumerators; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "other";
}

bool DocumentObject::onSheet() const {
    return sheet != SDC_OBJECT_NO_SHEET;
}

// A call with too few values is dropped without a count. One past kMostObjects adds to leftOut_,
// which later gives a note and also keeps assemble from looking for unplaced storages.
void ObjectCollector::drawingObject(const uint32_t* values, int32_t count, const char* name) {
    if (!values || count < kObjectFieldCount) return;
    if (calls_.size() >= kMostObjects) {
        ++leftOut_;
        return;
    }
    Call call;
    std::copy(values, values + kObjectFieldCount, call.values);
    // A null name stays nullopt, which assemble takes for a drawing; an empty name is still a name
    // and is looked up.
    if (name) call.name = name;
    calls_.push_back(std::move(call));
}

// The values are sheet, first column, first row, last column, last row. A range without a name is
// refused, since the name is what joins it to an object.
void ObjectCollector::chartRange(const uint32_t* values, int32_t count, const char* name) {
    if (!values || count < 5 || !name) return;
    if (ranges_.size() >= kMostObjects) {
        ++rangesLeftOut_;
        return;
    }
    ranges_.push_back({{values[0], values[1], values[2], values[3], values[4]}, name});
}

namespace {

void decodeTitle(TextDecoder& decoder, ChartTitle& title) {
    title.text = decoder.decode(title.text);
}

// The chart's range, checked: its corners in order and on the sheet's
// columns and rows (the most a document has: 256 and 32000).
std::optional<CellRange> checkedRange(const CellRange& range, size_t sheetCount, std::string& problem) {
    constexpr uint32_t kColumns = 256, kRows = 32000;
    // Sheets count from 0: with 3 sheets, sheet 3 is refused and named "sheet 4" in the text. The
    // sum is made in 64 bits so that the largest sheet number does not wrap to 0.
    if (sheetCount != 0 && range.sheet >= sheetCount) {
        problem = "its range lies on sheet " + std::to_string(uint64_t(range.sheet) + 1) + ", which the document does not have";
        return std::nullopt;
    }
    if (range.firstColumn > range.lastColumn || range.firstRow > range.lastRow) {
        problem = "its range's corners are out of order";
        return std::nullopt;
    }
    // Testing the last corner is enough, because the first is known by now not to lie past it.
    if (range.lastColumn >= kColumns || range.lastRow >= kRows) {
        problem = "its range lies past the sheet's last column or row";
        return std::nullopt;
    }
    return range;
}

// Whether the rectangle reaches past its page, which is its sheet's
// extent (a unit's slack: the page's size is rounded).
bool pastItsPage(const DocumentObject& o) {
    if (o.pageWidth == 0 || o.pageHeight == 0) return false;
    const ObjectRectangle& r = o.rectangle;
    const int64_t width = o.pageWidth, height = o.pageHeight;
    // The corners may come swapped, hence min and max, and 64 bits keep the page's unsigned size
    // and the added unit from overflowing. On a page 10000 wide a right edge at 10001 passes and
    // one at 10002 does not.
    return std::min(r.left, r.right) < -1 || std::min(r.top, r.bottom) < -1 || std::max(r.left, r.right) > width + 1 ||
           std::max(r.top, r.bottom) > height + 1;
}

// The charts and formulas of the file that no object names: a drawing
// layer that is damaged or cut short leaves them on no sheet.
void noteUnplaced(DocumentObjects& out, const std::map<std::string, size_t>& named,
                  const std::vector<std::string>& storages, const StoredObjectLookup& lookup) {
    std::vector<std::string> charts, formulas;
    uint64_t unread = 0;
    size_t read = 0;
    for (const std::string& name : storages) {
        if (named.count(name)) continue;
        // The limit counts lookups, whatever they find, and not the charts found: of 100 storages
        // that no object names, 64 are looked up and 36 only counted.
        if (read == kMostUnplacedStorages) {
            ++unread;
            continue;
        }
        ++read;
        const std::optional<StoredObject> s = lookup(name);
        if (!s) continue;
        if (s->kind == ObjectKind::Chart) charts.push_back(name);
        else if (s->kind == ObjectKind::Formula) formulas.push_back(name);
    }
    const size_t count = charts.size() + formulas.size();
    if (count != 0) {
        std::string names;
        for (const std::vector<std::string>* list : {&charts, &formulas})
            for (const std::string& name : *list) names += (names.empty() ? "\"" : ", \"") + name + "\"";
        std::string what;
        if (!charts.empty()) what = std::to_string(charts.size()) + (charts.size() == 1 ? " chart" : " charts");
        if (!formulas.empty())
            what += (what.empty() ? "" : " and ") + std::to_string(formulas.size()) +
                    (formulas.size() == 1 ? " formula object" : " formula objects");
        // With one chart named A this reads: 1 chart of the file ("A") stands on no sheet (the
        // drawing layer does not place it) and was left out.
        out.notes.push_back(what + " of the file (" + names + ") " + (count == 1 ? "stands" : "stand") +
                            " on no sheet (the drawing layer does not place " + (count == 1 ? "it) and was" : "them) and were") +
                            " left out");
    }
    if (unread)
        out.notes.push_back(std::to_string(unread) + " more storages that no object names were not read");
}

} // namespace

// The order matters: the objects are built first, so that a range can find its chart wherever that
// stands in the list; then the ranges are joined; last come the checks that need to know whether a
// chart got its range.
DocumentObjects ObjectCollector::assemble(TextDecoder& decoder, const StoredObjectLookup& lookup,
                                          size_t sheetCount, const std::vector<std::string>& storages) const {
    DocumentObjects out;
    out.leftOut = leftOut_;
    // Each storage is read once, however many objects name it.
    std::map<std::string, std::optional<StoredObject>> stored;
    // From a decoded name to the first object that bears it. When several objects name one
    // storage, a range goes to the first.
    std::map<std::string, size_t> byName;
    for (const Call& call : calls_) {
        DocumentObject o;
        o.sheet = call.values[kObjectFieldSheet];
        o.rectangle = {int32_t(call.values[kObjectFieldLeft]), int32_t(call.values[kObjectFieldTop]),
                       int32_t(call.values[kObjectFieldRight]), int32_t(call.values[kObjectFieldBottom])};
        o.pageWidth = call.values[kObjectFieldPageWidth];
        o.pageHeight = call.values[kObjectFieldPageHeight];
        if (!call.name) {
            o.kind = ObjectKind::Drawing;
        } else {
            o.name = decoder.decode(*call.name);
            auto [at, fresh] = stored.try_emplace(o.name);
            // A name seen before finds its entry already there, so the lookup is not asked again
            // even when it found nothing the first time.
            if (fresh && lookup) at->second = lookup(o.name);
            const std::optional<StoredObject>& s = at->second;
            // Tested before the entry itself, which is empty both without a lookup and when the
            // file has no such storage; the two get different texts.
            if (!lookup) {
                o.problem = "its storage was not read";
            } else if (!s) {
                o.problem = "the file holds no storage of that name";
            } else {
                o.kind = s->kind;
                o.problem = s->problem;
                if (s->formula) o.formula = decoder.decode(*s->formula);
                if (s->chart) {
                    // A copy, so that the kept entry holds the titles undecoded and a second
                    // object of the same storage does not decode them twice.
                    o.chart = s->chart;
                    for (ChartTitle* t : {&o.chart->title, &o.chart->subtitle, &o.chart->xAxisTitle,
                                          &o.chart->yAxisTitle, &o.chart->zAxisTitle})
                        decodeTitle(decoder, *t);
                }
            }
            // The size before the push below is the index this object will have.
            byName.try_emplace(o.name, out.objects.size());
        }
        out.objects.push_back(std::move(o));
    }
    if (leftOut_)
        out.notes.push_back("the document has " + std::to_string(leftOut_) + " objects more than the " +
                            std::to_string(kMostObjects) + " kept; they were left out");
    // Ranges dropped at the limit are counted together with those that match no chart.
    uint64_t unmatched = rangesLeftOut_;
    for (const Range& range : ranges_) {
        const std::string name = decoder.decode(range.name);
        auto at = byName.find(name);
        if (at != byName.end() && out.objects[at->second].kind == ObjectKind::Other) {
            // A chart by the list, whose storage does not say so (damaged, or of another kind).
            std::string& problem = out.objects[at->second].problem;
            if (problem.empty()) problem = "the chart list gives it cells, but its storage holds no chart that reads";
            continue;
        }
        // A second range for a chart that already has one is also counted here, and the first is
        // kept.
        if (at == byName.end() || out.objects[at->second].kind != ObjectKind::Chart ||
            out.objects[at->second].range) {
            ++unmatched;
            continue;
        }
        DocumentObject& chart = out.objects[at->second];
        std::string problem;
        chart.range = checkedRange(range.cells, sheetCount, problem);
        // A problem found while reading the storage is kept in preference to the range's.
        if (!chart.range && chart.problem.empty()) chart.problem = problem;
    }
    if (unmatched)
        out.notes.push_back(std::to_string(unmatched) + (unmatched == 1 ? " chart range names" : " chart ranges name") +
                            " no chart of the document and " + (unmatched == 1 ? "was" : "were") + " left out");
    for (DocumentObject& o : out.objects) {
        // A chart whose range was refused already has a problem, so this is said just of charts
        // with nothing else to report.
        if (o.kind == ObjectKind::Chart && !o.range && o.problem.empty()) o.problem = "its cells are not recorded";
        if (pastItsPage(o))
            o.problem += std::string(o.problem.empty() ? "" : "; ") + "it reaches past its sheet's edges and was placed within them";
    }
    // With objects left out, a storage that one of them names would wrongly be reported as
    // standing on no sheet.
    if (lookup && leftOut_ == 0) noteUnplaced(out, byName, storages, lookup);
    return out;
}

ObjectCount countObjects(const DocumentObjects& objects, const std::function<bool(const DocumentObject&)>& keep) {
    // The counts and both word tables below are indexed by the value of ObjectKind, so they must
    // keep its order and grow with it.
    uint64_t counts[4] = {};
    ObjectCount out;
    for (const DocumentObject& o : objects.objects)
        if (keep(o)) {
            ++counts[int(o.kind)];
            ++out.count;
        }
    static const char* const singular[] = {"chart", "formula object", "drawing", "other object"};
    static const char* const plural[] = {"charts", "formula objects", "drawings", "other objects"};
    std::vector<std::string> parts;
    for (int k = 0; k < 4; ++k)
        if (counts[k]) parts.push_back(std::to_string(counts[k]) + " " + (counts[k] == 1 ? singular[k] : plural[k]));
    // The last part is joined with "and", those before it with commas: "2 charts, 1 formula object
    // and 3 drawings".
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out.text += k + 1 == parts.size() ? " and " : ", ";
        out.text += parts[k];
    }
    return out;
}

} // namespace sdc::host
