// What a file that is no StarOffice Calc document is instead, from its first
// bytes or the streams of its compound file, so that a user who renamed a
// workbook or an archive to .sdc is told what it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sdc::host {

// The kind of file these first bytes begin ("a ZIP archive (an XLSX
// workbook)", "a PDF document", "a text file", ...); empty when not known.
// Give a few kilobytes: a ZIP archive's first entries tell what it holds.
std::string fileKindOfBytes(const unsigned char* head, size_t size);

// The kind of compound file that holds these root streams and no
// StarOffice Calc document ("an Excel 97-2003 workbook (.xls)", ...); empty
// when not known.
std::string compoundFileKind(const std::vector<std::string>& rootStreams);

} // namespace sdc::host
