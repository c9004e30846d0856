/*
 * Gives property ids their names and property values their machine form. isoPropertyValue asks
 * propertyName for the id's type and tries to convert only dates; an id missing from kNames has no
 * type, so its value goes out as reported. DocumentSummary::find searches one document's own
 * properties and doesn't use the table.
 */
#include "host/values/document_summary.h"

namespace sdc::host {

namespace {

// Keys repeat: "comment" stands for both kComment and kVersionComment, so only the id tells
// entries apart.
constexpr PropertyName kNames[] = {
    {property::kCreator, "creator", "Author", PropertyType::Text},
    {property::kCreated, "created", "Created", PropertyType::Date},
    {property::kModifier, "modified_by", "Modified by", PropertyType::Text},
    {property::kModified, "modified", "Modified", PropertyType::Date},
    {property::kPrinted, "printed", "Printed", PropertyType::Date},
    {property::kTitle, "title", "Title", PropertyType::Text},
    {property::kSubject, "subject", "Subject", PropertyType::Text},
    {property::kComment, "comment", "Comment", PropertyType::Text},
    {property::kKeywords, "keywords", "Keywords", PropertyType::Text},
    {501, "user_field", "User field 1", PropertyType::Text},
    {502, "user_field", "User field 2", PropertyType::Text},
    {503, "user_field", "User field 3", PropertyType::Text},
    {504, "user_field", "User field 4", PropertyType::Text},
    {property::kEditingTime, "editing_time", "Editing time", PropertyType::Duration},
    {property::kRevision, "revision", "Revision", PropertyType::Integer},
    {property::kVersionAuthor, "author", "Saved by", PropertyType::Text},
    {property::kVersionComment, "comment", "Comment", PropertyType::Text},
    {property::kVersionDate, "date", "Date", PropertyType::Date},
};

} // namespace

// The result points into a constant table: it stays valid and is not the caller's to free.
const PropertyName* propertyName(int32_t id) {
    for (const PropertyName& name : kNames)
        if (name.id == id) return &name;
    return nullptr;
}

// The first match wins where an id repeats. The pointer may dangle once properties changes.
const Property* DocumentSummary::find(int32_t id) const {
    for (const Property& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

std::string isoPropertyValue(const Property& property) {
    const PropertyName* name = propertyName(property.id);
    if (name && name->type == PropertyType::Date)
        if (auto iso = isoFromPropertyDate(property.value)) return *iso;
    return property.value;
}

} // namespace sdc::host
