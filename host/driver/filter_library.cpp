/*
 * Loads the filter's shared library and resolves its entry points once, so that sessions can call
 * them through plain function pointers. Loading is all or nothing: a library that cannot be opened
 * or lacks a needed symbol throws FilterLoadError. The pointers lead into the loaded library, so
 * the FilterLibrary must outlive whatever uses them. defaultFilterPath works out which file to
 * load but does not load it.
 */
#include "host/driver/filter_library.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace sdc::host {

namespace {

constexpr char kVersionMarker[] = "KMZ_VER=";

} // namespace

FilterLibrary::FilterLibrary(const std::string& path) : path_(path) {
    // RTLD_NOW makes unresolved functions fail here rather than in the middle of a document;
    // RTLD_LOCAL keeps the filter's symbols from serving libraries loaded later.
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* why = ::dlerror();
        throw FilterLoadError("cannot load the filter " + path + ": " + (why ? why : "unknown error"));
    }
    auto need = [&](const char* name) {
        ::dlerror();
        void* address = ::dlsym(library_, name);
        if (!address) {
            // Copy the reason first: dlclose frees the text dlerror points to.
            const char* why = ::dlerror();
            const std::string reason = why ? std::string(": ") + why : std::string();
            ::dlclose(library_);
            // The handle is closed by hand because a constructor that throws never reaches the
            // destructor.
            library_ = nullptr;
            throw FilterLoadError("the filter " + path + " does not export " + name + reason);
        }
        return address;
    };
    // Function pointers from dlsym: POSIX guarantees the conversion.
    auto fn = [&](auto& slot, const char* name) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(need(name)); };
    fn(exports_.getRtns, "VwGetRtns");
    fn(exports_.getInfo, "VwGetInfo");
    fn(exports_.allocProc, "VwAllocProc");
    fn(exports_.freeProc, "VwFreeProc");
    fn(exports_.localUp, "VwLocalUp");
    fn(exports_.localDown, "VwLocalDown");
    fn(exports_.setUser, "VwSetUser");
    fn(exports_.setSoRtn, "VwSetSoRtn");
    fn(exports_.getData, "VwGetData");
    fn(exports_.setData, "VwSetData");
    fn(exports_.streamTell, "VwStreamTell");
    fn(exports_.streamSeek, "VwStreamSeek");
    fn(exports_.streamOpen, "VwStreamOpen");
    fn(exports_.streamClose, "VwStreamClose");
    fn(exports_.streamSection, "VwStreamSection");
    fn(exports_.streamRead, "VwStreamRead");
    fn(exports_.streamReadRecord, "VwStreamReadRecord");
    fn(exports_.doSpecial, "VwDoSpecial");
    fn(exports_.getSectionDataFunc, "VwGetSectionDataFunc");
    fn(exports_.setSectionDataFunc, "VwSetSectionDataFunc");
    fn(exports_.soDummy, "SODummy");
    // These two are data, not functions, so the symbol's address is the object itself.
    identity_ = static_cast<const FilterIdentity*>(need("soc_id_name"));
    version_ = static_cast<const char* const*>(need("version"));
}

FilterLibrary::~FilterLibrary() {
    if (library_) ::dlclose(library_);
}

std::string FilterLibrary::versionText() const {
    // The marker must follow a leading NUL, so the comparison starts at the second byte. Its own
    // terminator is left out of the length, since the version text follows directly.
    const char* bytes = versionBytes();
    if (!bytes || bytes[0] != '\0' || std::strncmp(bytes + 1, kVersionMarker, sizeof kVersionMarker - 1) != 0)
        throw FilterLoadError("the filter " + path_ + " carries no version marker");
    return bytes + sizeof kVersionMarker; // 1 leading NUL + the marker's 8 characters
}

void* FilterLibrary::symbol(const char* name) const {
    // Gives null for an unknown name, where the constructor's lookup would throw.
    return ::dlsym(library_, name);
}

std::string filterFileName(std::string_view name) {
    // "sdc" gives "libsdcfilter.so".
    return "lib" + std::string(name) + "filter.so";
}

std::string defaultFilterPath() {
    // A variable that is set but empty counts as not set.
    if (const char* overridden = std::getenv("SDCFILTER_PATH"); overridden && *overridden) return overridden;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw FilterLoadError("cannot find the running program: " + error.message());
    const std::filesystem::path bin = executable.parent_path();
    // A program at /opt/a/bin/tool looks for /opt/a/lib/libsdcfilter.so, whatever the working
    // directory.
    const std::filesystem::path beside = bin.parent_path() / "lib" / filterFileName("sdc");
#ifdef SDC_INSTALLED_BIN_TO_LIB
    // An install with a multiarch libdir; the build tree always has ../lib.
    if (!std::filesystem::exists(beside, error)) {
        const std::filesystem::path installed = bin / SDC_INSTALLED_BIN_TO_LIB / filterFileName("sdc");
        if (std::filesystem::exists(installed, error)) return installed.lexically_normal().string();
    }
#endif
    // Returned even if no such file exists; loading it then fails with this path in the message.
    return beside.string();
}

} // namespace sdc::host
