// Names made from sheet names: safe file names for one file per sheet, and
// valid sheet names for XLSX workbooks.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace sdc::conv {

// The length of the valid UTF-8 sequence that starts text[at]; 0 when the
// byte there starts none (a stray or cut byte, an overlong or too large one).
size_t utf8SequenceLength(std::string_view text, size_t at);

// One file name component from any UTF-8 text: no separators, no control
// characters, nothing a common file system refuses (<>:"|?*), no leading dot
// and no "..", no trailing dots or blanks, at most 120 bytes. fallback when
// nothing is left.
std::string safeFileComponent(std::string_view name, std::string_view fallback);

// A key under which names that differ only in case compare equal (ASCII and
// Latin-1 letters), for case-insensitive file systems and for XLSX.
std::string caseFoldKey(std::string_view utf8);

// Names given out within one directory, across threads: a name already given
// gets "-2", "-3", ... before its extension.
class NameRegistry {
public:
    // stem and extension ("csv", no dot) joined, made unique.
    std::string claim(const std::string& stem, const std::string& extension);

private:
    std::mutex mutex_;
    std::set<std::string> taken_;
};

// Sheet names for one workbook: at most 31 characters, none of []:*?/\ and
// no control characters, no apostrophe at either end, not "History", unique
// regardless of case; "Sheet<N>" for a name with nothing left.
class XlsxSheetNames {
public:
    std::string make(std::string_view name, uint32_t number);

private:
    std::set<std::string> taken_;
};

} // namespace sdc::conv
