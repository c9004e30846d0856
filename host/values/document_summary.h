// A document's properties and version list as the filter reports them, with
// the names this host gives the property ids.
#pragma once

#include "host/values/values.h"
#include "interface/filter_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::host {

// The property ids of the filter's interface, by the short names this host uses.
namespace property {
inline constexpr int32_t kCreator = kPropertyCreator, kCreated = kPropertyCreated, kModifier = kPropertyModifier,
                         kModified = kPropertyModified, kPrinted = kPropertyPrinted;
inline constexpr int32_t kTitle = kPropertyTitle, kSubject = kPropertySubject, kComment = kPropertyComment,
                         kKeywords = kPropertyKeywords;
inline constexpr int32_t kUserFirst = kPropertyUserFirst, kUserLast = kPropertyUserLast;
inline constexpr int32_t kEditingTime = kPropertyEditingTime, kRevision = kPropertyRevision;
inline constexpr int32_t kVersionAuthor = kPropertyVersionAuthor, kVersionComment = kPropertyVersionComment,
                         kVersionDate = kPropertyVersionDate;
} // namespace property

enum class PropertyType {
    Text,
    Date,     // MM/DD/YY as reported
    Duration, // HH:MM:SS
    Integer,
};

struct PropertyName {
    int32_t id;
    const char* key;   // for machines: "creator", "created", "user_field"
    const char* label; // for people: "Author", "Created"
    PropertyType type;
};

// The name of a property id; null for an id this host does not know.
const PropertyName* propertyName(int32_t id);

struct Property {
    int32_t id = 0;
    std::string name;  // a user field's name, UTF-8
    std::string value; // UTF-8
};

struct Version {
    std::string author, comment, date; // date as reported, MM/DD/YY; any may be empty
};

struct DocumentSummary {
    std::vector<Property> properties; // in the order reported, versions apart
    std::vector<Version> versions;
    int64_t dateBase = kDefaultDateBase; // Julian day of a cell's day 0
    // Every sheet's name by its index among all sheets, UTF-8, as formulas
    // refer to them (workbook calls); empty where none was given.
    std::vector<std::string> sheetNames;

    const Property* find(int32_t id) const;
};

// A property value for machines: dates as ISO 8601 when they are valid,
// everything else as reported.
std::string isoPropertyValue(const Property& property);

// The properties as machines get them, in the order reported. value(key,
// text, integer) for each one but the user fields: under its name's key, or
// "property_<id>" for an id without a name; integer when it is an integer
// property whose text is a small number. userFields(fields) once, where the
// first user field stood, with all of them.
template <class Value, class UserFields>
void forEachPropertyEntry(const DocumentSummary& summary, Value&& value, UserFields&& userFields) {
    bool userFieldsDone = false;
    for (const Property& p : summary.properties) {
        if (p.id >= property::kUserFirst && p.id <= property::kUserLast) {
            if (userFieldsDone) continue;
            userFieldsDone = true;
            std::vector<const Property*> fields;
            for (const Property& u : summary.properties)
                if (u.id >= property::kUserFirst && u.id <= property::kUserLast) fields.push_back(&u);
            userFields(fields);
            continue;
        }
        const PropertyName* name = propertyName(p.id);
        const bool integer = name && name->type == PropertyType::Integer && !p.value.empty() &&
                             p.value.size() <= 9 && p.value.find_first_not_of("0123456789") == std::string::npos;
        value(name ? std::string(name->key) : "property_" + std::to_string(p.id), isoPropertyValue(p), integer);
    }
}

} // namespace sdc::host
