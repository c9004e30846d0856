/*
 * Sorts a document's properties into the fields of WorkbookProperties and a list of named extras.
 * Eight fields are looked up by id first; one pass over all properties then places the rest, and
 * the versions follow. Whatever has no field, or does not fit its field, goes through one helper
 * that drops empty entries and keeps names unique.
 */
#include "workbook_properties.h"

#include <set>

namespace sdc::conv {

WorkbookProperties workbookProperties(const host::DocumentSummary& summary) {
    using namespace host;
    WorkbookProperties out;
    auto text = [&](int32_t id) {
        const Property* p = summary.find(id);
        return p ? p->value : std::string();
    };
    // A date that does not convert leaves the field empty; the loop below then keeps its raw text
    // as a named property.
    auto stamp = [&](int32_t id) {
        const Property* p = summary.find(id);
        return p ? isoFromPropertyDate(p->value).value_or("") : std::string();
    };
    out.title = text(property::kTitle);
    out.subject = text(property::kSubject);
    out.creator = text(property::kCreator);
    out.keywords = text(property::kKeywords);
    out.description = text(property::kComment);
    out.modifier = text(property::kModifier);
    out.created = stamp(property::kCreated);
    out.modified = stamp(property::kModified);

    std::set<std::string> used;
    auto named = [&](int32_t id, std::string name, const std::string& value) {
        if (name.empty() || value.empty()) return;
        // The suffix is added to the name as already lengthened: a third "A" tries "A", then "A
        // 2", and ends as "A 2 3".
        for (unsigned n = 2; !used.insert(name).second; ++n) name += " " + std::to_string(n);
        out.named.push_back({id, std::move(name), value});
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
            if (!isoFromPropertyDate(p.value)) named(p.id, propertyName(p.id)->label, p.value);
            break;
        case property::kPrinted:
        case property::kEditingTime:
        case property::kRevision: {
            const std::string v = isoPropertyValue(p);
            // Nine digits at most keep std::stoul within range; the round trip also drops leading
            // zeros, so "007" becomes "7".
            const bool digits = !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos;
            if (p.id == property::kPrinted && isIsoPropertyDate(v)) out.printed = v;
            else if (p.id == property::kEditingTime && v.size() == 8 && v[2] == ':' && v[5] == ':') out.editingTime = v;
            else if (p.id == property::kRevision && digits) out.revision = std::to_string(std::stoul(v));
            else named(p.id, propertyName(p.id)->label, v);
            break;
        }
        default: {
            const PropertyName* name = propertyName(p.id);
            std::string label = name ? name->label : "Property " + std::to_string(p.id);
            if (p.id >= property::kUserFirst && p.id <= property::kUserLast && !p.name.empty()) label = p.name;
            named(p.id, label, isoPropertyValue(p));
        }
        }
    }
    // An entry reads like "2007-03-20 Ann: draft"; a date that does not convert stays as written.
    // An empty entry is dropped, yet its number stays used.
    for (size_t i = 0; i < summary.versions.size(); ++i) {
        const Version& v = summary.versions[i];
        std::string entry = v.date.empty() ? "" : isoFromPropertyDate(v.date).value_or(v.date) + " ";
        entry += v.author;
        if (!v.comment.empty()) entry += (v.author.empty() ? "" : ": ") + v.comment;
        named(0, "Version " + std::to_string(i + 1), entry);
    }
    return out;
}

} // namespace sdc::conv
