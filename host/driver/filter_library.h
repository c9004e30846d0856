// Loads a filter shared library and resolves everything the host uses from it.
#pragma once

#include "interface/filter_abi.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sdc::host {

class FilterLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every exported entry point, resolved by name.
struct FilterExports {
    VwGetRtnsFn getRtns;
    VwGetInfoFn getInfo;
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwSetUserFn setUser;
    VwSetSoRtnFn setSoRtn;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwStreamTellFn streamTell;
    VwStreamSeekFn streamSeek;
    VwStreamOpenFn streamOpen;
    VwStreamCloseFn streamClose;
    VwStreamSectionFn streamSection;
    VwStreamReadFn streamRead;
    VwNoOpFn streamReadRecord;
    VwDoSpecialFn doSpecial;
    VwNoOpFn getSectionDataFunc;
    VwNoOpFn setSectionDataFunc;
    OutputRoutine soDummy;
};

class FilterLibrary {
public:
    // dlopen (RTLD_NOW | RTLD_LOCAL) and resolve every export; throws
    // FilterLoadError naming the library and what is missing.
    explicit FilterLibrary(const std::string& path);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    const std::string& path() const { return path_; }
    const FilterExports& exports() const { return exports_; }
    const FilterIdentity& identity() const { return *identity_; }
    // The bytes behind the exported version pointer (a NUL, then the marker).
    const char* versionBytes() const { return *version_; }
    // The text after "KMZ_VER="; throws FilterLoadError when the marker is malformed.
    std::string versionText() const;
    // Any other symbol of the library, or null.
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* library_ = nullptr;
    FilterExports exports_{};
    const FilterIdentity* identity_ = nullptr;
    const char* const* version_ = nullptr;
};

// The file name of a filter under this host's naming scheme: lib<name>filter.so.
std::string filterFileName(std::string_view name);

// Where the default filter lives: $SDCFILTER_PATH when set and not empty,
// otherwise ../lib/libsdcfilter.so from the running executable's directory
// (build tree bin/ and lib/, or an installed PREFIX/bin and PREFIX/lib; an
// install whose libdir is elsewhere, such as lib/x86_64-linux-gnu, is found too).
std::string defaultFilterPath();

} // namespace sdc::host
