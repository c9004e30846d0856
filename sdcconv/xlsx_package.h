// The parts of a written workbook that hold its document properties and
// name the program that made it, put in once the library has closed the
// workbook: the library itself names the author as the last modifier, gives
// the creation time as the modification time and another vendor's program
// as the application.
#pragma once

#include <cstdint>
#include <functional>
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
    // When set, content is deflated and crc and size are those of what it inflates to.
    bool deflated = false;
    uint32_t crc = 0;
    uint64_t size = 0;
};

// The part of that name read back from the zip archive open as fd, passed
// in order through edit (chunk by chunk, then once with an empty chunk
// at the end), as a deflated part to put in its place: memory for the
// edited part's deflated bytes only. Throws std::runtime_error when the
// archive has no such part or it does not read.
PackagePart editedPart(int fd, const std::string& name,
                       const std::function<void(std::string_view chunk, std::string& out)>& edit);

// Puts the parts into the zip archive open as fd, in place of those of the
// same names: the parts kept that lie after the first replaced one move
// down over the bytes of those replaced, and the new parts follow. When the
// replaced parts are the archive's last (as the library writes the
// properties) only they, the central directory and its end are rewritten,
// whatever the size of the archive. Throws std::runtime_error saying what
// is wrong with the archive or its file.
void replacePackageParts(int fd, const std::vector<PackagePart>& parts);

} // namespace sdc::conv
