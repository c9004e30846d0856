// The document's properties and version list as the first sheet reports
// them: which ones, in which order, their texts, and streams cut short.
#include <gtest/gtest.h>

#include <sstream>

#include "filter_harness.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

struct Property {
    int id;
    std::string text;
    std::string name;  // of a user field
    bool operator==(const Property&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Property& p) {
    return o << p.id << ":" << p.name << ":" << p.text;
}

std::vector<Property> Properties(const std::string& trace) {
    std::vector<Property> found;
    std::istringstream in(trace);
    bool inName = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string call, tag;
        w >> call;
        if (call == "OutTagBegin") {
            int id;
            w >> tag >> id;
            if (tag == "0xA0010004") found.push_back({id, "", ""});
            if (tag == "0x201C0000") inName = true;
        } else if (call == "OutTagEnd") {
            w >> tag;
            if (tag == "0x201C0000") inName = false;
        } else if (call == "OutChar" && !found.empty()) {
            int c;
            w >> c;
            (inName ? found.back().name : found.back().text) += char(c);
        } else if (call == "OutSetAttribute") {
            break;  // the summary is over
        }
    }
    return found;
}

std::vector<Property> PropertiesOf(const fx::Document& doc) { return Properties(Trace(doc.streams())); }

TEST(DocumentSummary, EveryPropertyInOrder) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.created = fx::Stamp("Ann", fx::dateValue(2001, 12, 31));
    doc.info.modified = fx::Stamp("Bob", fx::dateValue(2000, 2, 30));
    doc.info.printed = fx::Stamp("never shown", fx::dateValue(1999, 1, 5));
    doc.info.title = "Title";
    doc.info.subject = "Subject";
    doc.info.comment = "Comment";
    doc.info.keywords = "k1 k2";
    doc.info.user[0] = fx::UserField("Name", "Value");
    doc.info.user[1] = fx::UserField("", "no name");
    doc.info.user[2] = fx::UserField("no value", "");
    doc.info.user[3] = fx::UserField("Last", "4");
    doc.info.time = fx::timeValue(12, 34, 56, 78);
    doc.info.number = 65535;
    doc.versions.add("v1", "first", fx::dateValue(2002, 3, 4)).add("", "second only", 0);
    const std::vector<Property> expected = {
        {38, "Ann", ""},     {23, "12/31/01", ""}, {3, "Bob", ""},       {46, "02/30/00", ""},
        {33, "01/05/99", ""}, {6, "Title", ""},     {5, "Subject", ""},   {1, "Comment", ""},
        {2, "k1 k2", ""},    {501, "Value", "Name"}, {502, "no name", ""}, {504, "4", "Last"},
        {28, "12:34:56", ""}, {48, "65535", ""},    {57, "v1", ""},       {58, "first", ""},
        {56, "03/04/02", ""}, {58, "second only", ""},
    };
    EXPECT_EQ(PropertiesOf(doc), expected);
}

TEST(DocumentSummary, UserFieldBracketsNest) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.user[1] = fx::UserField("N", "v");
    doc.info.time = 99999999;  // invalid: no editing time
    std::string section = FirstSection(Trace(doc.streams()));
    EXPECT_EQ(section.substr(0, section.find("OutSetAttribute")),
              Lines({"OutSectionType 1 0 0", "OutSectionName \"s\"", "OutTagBegin 0xA0010004 502 *502",
                     "OutTagBegin 0x201C0000 502 *502", "OutChar 78", "OutTagEnd 0x201C0000 -1", "OutChar 118",
                     "OutTagEnd 0xA0010004 -1", "OutTagBegin 0xA0010004 48 *48", "OutChar 48",
                     "OutTagEnd 0xA0010004 -1"}));
}

TEST(DocumentSummary, DatesAndTimes) {
    struct Case {
        uint32_t date;
        uint32_t time;
        const char* dateText;  // null: not reported
        const char* timeText;
    };
    const Case cases[] = {
        {fx::dateValue(2001, 12, 31), fx::timeValue(12, 34, 56), "12/31/01", "12:34:56"},
        {fx::dateValue(2000, 2, 30), fx::timeValue(9, 5, 7), "02/30/00", "09:05:07"},
        {fx::dateValue(1905, 1, 31), fx::timeValue(0, 0, 0), "01/31/05", "00:00:00"},
        {fx::dateValue(2001, 12, 0), fx::timeValue(13, 0, 0), nullptr, nullptr},
        {fx::dateValue(2001, 13, 1), fx::timeValue(1, 60, 0), nullptr, nullptr},
        {fx::dateValue(0, 1, 1), fx::timeValue(1, 0, 60), nullptr, nullptr},
        {fx::dateValue(2001, 0, 1), fx::timeValue(12, 59, 59, 99), nullptr, "12:59:59"},
    };
    for (const Case& c : cases) {
        fx::Document doc;
        doc.sheet("s").number(0, 0, 1);
        doc.info.created.date = c.date;
        doc.info.time = c.time;
        std::vector<Property> expected;
        if (c.dateText) expected.push_back({23, c.dateText, ""});
        if (c.timeText) expected.push_back({28, c.timeText, ""});
        expected.push_back({48, "0", ""});
        EXPECT_EQ(PropertiesOf(doc), expected) << c.date << " " << c.time;
    }
}

TEST(DocumentSummary, FixedFieldsKeepTheirPlaceWhateverTheirLength) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.title = std::string(63, 't');        // exactly the capacity
    doc.info.subject = fx::FixedText("abc", 70);  // longer than the capacity: reads into the next field
    doc.info.comment = "c";
    doc.info.number = 7;
    auto props = PropertiesOf(doc);
    ASSERT_GE(props.size(), 3u);
    EXPECT_EQ(props[0], (Property{6, std::string(63, 't'), ""}));
    EXPECT_EQ(props[1].id, 5);
    EXPECT_EQ(props[1].text.size(), 70u);
    EXPECT_EQ(props[1].text.substr(0, 3), "abc");
    // The next field still begins capacity + 2 bytes on.
    EXPECT_EQ(props[2], (Property{1, "c", ""}));
    EXPECT_EQ(props.back(), (Property{48, "7", ""}));
}

TEST(DocumentSummary, NoVersionListAndAnEmptyOne) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.versions.add("a", "b", fx::dateValue(2000, 1, 1));
    doc.withVersionList = false;
    EXPECT_EQ(PropertiesOf(doc), (std::vector<Property>{{28, "00:00:00", ""}, {48, "0", ""}}));
    fx::Document empty;
    empty.sheet("s").number(0, 0, 1);
    EXPECT_EQ(PropertiesOf(empty), (std::vector<Property>{{28, "00:00:00", ""}, {48, "0", ""}}));
}

// A stream cut short makes every later length read as 65535: reading stops
// at the cut instead of reporting tens of thousands of phantom characters.
TEST(DocumentSummary, StreamsCutShortStopAtTheCut) {
    fx::Document base;
    base.sheet("s").number(0, 0, 1);
    base.info.created = fx::Stamp("Ann", fx::dateValue(2001, 12, 31));
    base.info.title = "Title";
    base.versions.add("v1", "first", fx::dateValue(2002, 3, 4));
    const size_t fixedStart = 2 + base.info.header.size() + 7;
    struct Case {
        const char* what;
        size_t infoBytes;
        size_t versionBytes;
        std::vector<Property> expected;
    };
    const std::vector<Property> full = {{38, "Ann", ""}, {23, "12/31/01", ""}, {6, "Title", ""}, {28, "00:00:00", ""},
                                        {48, "0", ""}, {57, "v1", ""}, {58, "first", ""}, {56, "03/04/02", ""}};
    const Case cases[] = {
        {"whole", 100000, 100000, full},
        {"properties end inside the author", fixedStart + 3, 100000,
         {{38, "A", ""}, {57, "v1", ""}, {58, "first", ""}, {56, "03/04/02", ""}}},
        {"properties end before the title", fixedStart + 123, 100000,
         {{38, "Ann", ""}, {23, "12/31/01", ""}, {57, "v1", ""}, {58, "first", ""}, {56, "03/04/02", ""}}},
        {"version list ends inside its first text", 100000, 7,
         {{38, "Ann", ""}, {23, "12/31/01", ""}, {6, "Title", ""}, {28, "00:00:00", ""}, {48, "0", ""}, {57, "v", ""}}},
        {"version list holds only its count", 100000, 4,
         {{38, "Ann", ""}, {23, "12/31/01", ""}, {6, "Title", ""}, {28, "00:00:00", ""}, {48, "0", ""}}},
    };
    for (const Case& c : cases) {
        auto streams = base.streams();
        auto& info = streams[fx::kInfoStream];
        auto& versions = streams[fx::kVersionStream];
        if (c.infoBytes < info.size()) info.resize(c.infoBytes);
        if (c.versionBytes < versions.size()) versions.resize(c.versionBytes);
        // A count of 65535 phantom versions must not be walked either.
        if (c.versionBytes == 4) versions[2] = versions[3] = 0xFF;
        std::string trace = Trace(streams);
        EXPECT_EQ(Properties(trace), c.expected) << c.what;
        EXPECT_LT(trace.size(), 20000u) << c.what;
    }
}

}  // namespace
}  // namespace sdc::test
