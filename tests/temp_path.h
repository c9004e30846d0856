// A path for a test's scratch file. CTest runs test cases in parallel
// processes, and several builds' suites may run at once on one machine: each
// process gets names of its own.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

inline std::string testTempPath(const std::string& name) {
    return (std::filesystem::path(testing::TempDir()) / (std::to_string(getpid()) + "-" + name)).string();
}
