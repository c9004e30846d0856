// Loading a filter library: exports, identity, version marker, errors, and
// where the default filter is looked for.
#include "host/driver/filter_library.h"
#include "tests/scripted_filter_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "temp_path.h"

namespace {

using namespace sdc::host;

TEST(FilterLibrary, ResolvesExportsIdentityAndVersion) {
    sdc::test::ScriptedFilter filter;
    const FilterExports& x = filter.library.exports();
    // The casts to const void* let function pointers of different types share one list.
    for (const void* entry : {(const void*)x.getRtns, (const void*)x.streamOpen, (const void*)x.streamRead,
                              (const void*)x.soDummy, (const void*)x.setSectionDataFunc})
        EXPECT_NE(entry, nullptr);
    EXPECT_EQ(filter.library.identity().filterId, 1449);
    EXPECT_EQ(filter.library.identity().fileType, 121);
    // The marker begins with a NUL, so as a C string it is empty, while versionText returns the
    // text that follows.
    EXPECT_STREQ(filter.library.versionBytes(), "") << "the pointer addresses a NUL byte";
    EXPECT_EQ(filter.library.versionText(), "9.8.7.6.0000000042");
}

TEST(FilterLibrary, LoadErrorsNameTheLibraryAndTheProblem) {
    const std::string notAnElf = testTempPath("libjunkfilter.so");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the load is tried.
    std::ofstream(notAnElf) << "junk";
    // libsdchost.so loads fine but is not a filter.
    const std::string hostLibrary =
        (std::filesystem::path(SDC_SCRIPTED_FILTER_PATH).parent_path() / "libsdchost.so").string();
    // The cases fail at different stages: no file, a file that is no library, and a library that
    // loads but lacks the filter's exports.
    struct Case {
        std::string path;
        std::string needle;
    } cases[] = {
        {"/nonexistent/libsdcfilter.so", "cannot load the filter /nonexistent/libsdcfilter.so"},
        {notAnElf, "cannot load the filter " + notAnElf},
        {hostLibrary, "does not export VwGetRtns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            FilterLibrary library(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const FilterLoadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.needle), std::string::npos) << error.what();
        }
    }
}

TEST(FilterLibrary, NamingSchemeAndDefaultPath) {
    EXPECT_EQ(filterFileName("sdc"), "libsdcfilter.so");
    const char* saved = std::getenv("SDCFILTER_PATH");
    // The value is copied because setenv may invalidate the pointer from getenv. After that, saved
    // only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";

    ::setenv("SDCFILTER_PATH", "/opt/filters/libsdcfilter.so", 1);
    EXPECT_EQ(defaultFilterPath(), "/opt/filters/libsdcfilter.so");

    ::setenv("SDCFILTER_PATH", "", 1); // empty counts as unset
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    // The default lies in lib beside the program's own directory: /b/bin/test would look for
    // /b/lib/libsdcfilter.so.
    EXPECT_EQ(defaultFilterPath(), (exe.parent_path().parent_path() / "lib" / "libsdcfilter.so").string());

    // The environment belongs to the whole process, so it is restored for later tests, and a
    // variable that was unset is removed rather than left empty.
    if (saved) ::setenv("SDCFILTER_PATH", savedValue.c_str(), 1);
    else ::unsetenv("SDCFILTER_PATH");
}

} // namespace
