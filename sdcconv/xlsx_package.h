// The parts of a written workbook that hold its document properties and
// name the program that made it, put in once the library has closed the
// workbook: the library itself names the author as the last modifier, gives
// the creation time as the modification time and another vendor's program
// as the application.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sdc::conv {

struct PackageProperties {
    std::string title, subject, creator, keywords, description, lastModifiedBy; // empty: left out
    std::string created, modified; // ISO 8601 (2007-03-20T17:16:44 or 2007-03-20); empty: left out
};

// docProps/core.xml and docProps/app.xml for a workbook of these sheets.
std::string corePropertiesXml(const PackageProperties& properties);
std::string appPropertiesXml(std::string_view application, const std::vector<std::string>& sheetNames);

struct PackagePart {
    std::string name; // "docProps/core.xml"
    std::string content;
};

// Puts the parts into the zip archive open as fd, in place of those of the
// same names: the parts replaced stay as bytes no directory entry names,
// unless they are the archive's last (as the library writes them), which
// are overwritten. Only the central directory and its end are rewritten,
// whatever the size of the archive. Throws std::runtime_error saying what
// is wrong with the archive or its file.
void replacePackageParts(int fd, const std::vector<PackagePart>& parts);

} // namespace sdc::conv
