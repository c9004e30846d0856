// Names made from sheet names: safe file names for one file per sheet, and
// valid sheet names for XLSX workbooks.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Names made unique regardless of case: a name already taken gets the next
// of its own suffixes. Each name counts its suffixes, so that thousands of
// one name cost no more than thousands of names.
class UniqueNames {
public:
    // base when it is free, else withSuffix(n) for n = 2, 3, ... until one is.
    template <class WithSuffix>
    std::string claim(const std::string& base, WithSuffix&& withSuffix) {
        if (taken_.insert(caseFoldKey(base)).second) return base;
        unsigned& next = nextSuffix_.try_emplace(caseFoldKey(base), 2).first->second;
        std::string name;
        do name = withSuffix(next++);
        while (!taken_.insert(caseFoldKey(name)).second);
        return name;
    }

private:
    std::set<std::string> taken_;
    std::unordered_map<std::string, unsigned> nextSuffix_;
};

// Names given out within one directory, across threads: a name already given
// gets "-2", "-3", ... before its extension.
class NameRegistry {
public:
    // stem and extension ("csv", no dot) joined, made unique.
    std::string claim(const std::string& stem, const std::string& extension);

private:
    std::mutex mutex_;
    UniqueNames names_;
};

// Sheet names for one workbook: none of []:*?/\ and no control
// characters, no apostrophe at either end, unique regardless of case;
// "Sheet<N>" for a name with nothing left. An XLSX workbook also holds at
// most 31 characters and no sheet named "History".
class WorkbookSheetNames {
public:
    enum class Format { Xlsx, Ods };
    explicit WorkbookSheetNames(Format format) : format_(format) {}
    std::string make(std::string_view name, uint32_t number);

private:
    Format format_;
    UniqueNames names_;
};

class XlsxSheetNames : public WorkbookSheetNames {
public:
    XlsxSheetNames() : WorkbookSheetNames(Format::Xlsx) {}
};

} // namespace sdc::conv
