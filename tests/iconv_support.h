// Texts put into a character set by the C library's iconv, for building
// documents in that set.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <string_view>

inline std::string iconvEncode(const char* set, std::string_view utf8) {
    iconv_t cd = iconv_open(set, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << set;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t inLeft = utf8.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<size_t>(-1)) << set;
    iconv(cd, nullptr, nullptr, &to, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
