// The real sample documents, read in place and never copied into the
// repository: the folder SDC_SAMPLES_DIR names in the environment, else the
// one the build was configured with (../shared/samples beside the clone by
// default). A clone without them skips each test that needs them with one
// line saying which file is missing and where it was looked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sample_files {

inline std::string Folder() {
    const char* folder = std::getenv("SDC_SAMPLES_DIR");
    return folder && *folder ? folder : SDC_SAMPLES_DIR;
}

inline std::string Path(std::string_view name) { return Folder() + "/" + std::string(name); }

// Why a test that reads these samples cannot run, or "" when it can. No
// names asks for at least one .sdc file in the folder.
inline std::string MissingOf(const std::vector<std::string>& names) {
    const std::string hint = " (set SDC_SAMPLES_DIR to the folder of real samples, or put them in ../shared/samples)";
    std::error_code error;
    if (!std::filesystem::is_directory(Folder(), error)) return "no real samples: " + Folder() + " is not a folder" + hint;
    for (const std::string& name : names)
        if (!std::filesystem::is_regular_file(Path(name), error))
            return "no real sample " + name + " in " + Folder() + hint;
    if (names.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
            if (entry.path().extension() == ".sdc") return "";
        return "no real samples: " + Folder() + " holds no .sdc file" + hint;
    }
    return "";
}

inline void AddNames(std::vector<std::string>& names, std::string_view name) { names.emplace_back(name); }
template <size_t N>
void AddNames(std::vector<std::string>& names, const char* const (&list)[N]) {
    for (const char* name : list) names.emplace_back(name);
}

// Names, or arrays of names, in any mix.
template <class... Names>
std::string Missing(const Names&... given) {
    std::vector<std::string> names;
    (AddNames(names, given), ...);
    return MissingOf(names);
}

} // namespace sample_files

// Skips the test unless every named sample is there (with no names, unless
// the folder holds any). Use at the start of a test body or a SetUp.
#define SKIP_WITHOUT_SAMPLES(...)                                                  \
    if (const std::string sample_files_missing = sample_files::Missing(__VA_ARGS__); \
        !sample_files_missing.empty())                                            \
    GTEST_SKIP() << sample_files_missing
