// The property parts of a workbook put in after the library closed it: on
// archives written and read back by Python's zipfile, an independent
// implementation of the format.
#include "xlsx_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using sdc::conv::replacePackageParts;

std::string runPython(const std::string& script) {
    const std::string path = testing::TempDir() + "/xlsx-package-" + std::to_string(getpid()) + ".py";
    std::ofstream(path) << script;
    std::string out;
    if (std::FILE* p = ::popen(("/usr/bin/python3 " + path).c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        EXPECT_EQ(::pclose(p), 0) << out;
    }
    std::remove(path.c_str());
    return out;
}

TEST(XlsxPackage, PartsAreReplacedWhereverTheyStand) {
    const struct {
        const char* what;
        const char* names; // a Python list, in archive order
        int padding;       // empty entries added at the front, to need zip64 ends
    } cases[] = {
        {"parts last, as the library writes them", "['a.xml', 'b.xml', 'docProps/core.xml', 'docProps/app.xml']", 0},
        {"parts among others", "['docProps/core.xml', 'a.xml', 'docProps/app.xml', 'b.xml']", 0},
        {"no app part yet", "['a.xml', 'docProps/core.xml', 'b.xml']", 0},
        {"more entries than a 16-bit count holds", "['a.xml', 'docProps/core.xml', 'docProps/app.xml', 'b.xml']",
         70000},
    };
    const std::string path = testing::TempDir() + "/xlsx-package-" + std::to_string(getpid()) + ".zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runPython("import zipfile\n"
                  "with zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    for i in range(" + std::to_string(c.padding) + "):\n"
                  "        z.writestr('pad/%d' % i, '', zipfile.ZIP_STORED)\n"
                  "    for n in " + c.names + ":\n"
                  "        z.writestr(n, ('old ' + n + ' ') * 200)\n");
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        replacePackageParts(fd, {{"docProps/core.xml", "<core>new</core>"}, {"docProps/app.xml", "<app>new</app>"}});
        ::close(fd);
        const std::string seen = runPython(
            "import zipfile\n"
            "z = zipfile.ZipFile('" + path + "')\n"
            "print(z.testzip())\n"
            "names = [i.filename for i in z.infolist() if not i.filename.startswith('pad/')]\n"
            "print(len(z.infolist()) - len(names))\n"
            "for n in names: print(n, z.read(n)[:20].decode())\n");
        std::string expected = "None\n" + std::to_string(c.padding) + "\n";
        expected += "a.xml old a.xml old a.xml \nb.xml old b.xml old b.xml \n";
        expected += "docProps/core.xml <core>new</core>\ndocProps/app.xml <app>new</app>\n";
        EXPECT_EQ(seen, expected);
    }
    std::remove(path.c_str());
}

TEST(XlsxPackage, WhatIsNoArchiveIsSaid) {
    const std::string path = testing::TempDir() + "/xlsx-package-bad-" + std::to_string(getpid());
    for (const std::string& content : {std::string(), std::string(100, 'x'), std::string("PK\x05\x06", 4) + std::string(30, '\xFF')}) {
        std::ofstream(path, std::ios::binary) << content;
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        try {
            replacePackageParts(fd, {{"docProps/core.xml", "x"}});
            ADD_FAILURE() << "no error for " << content.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be completed"), std::string::npos) << e.what();
        }
        ::close(fd);
    }
    std::remove(path.c_str());
}

} // namespace
