// The document's properties and version list as the first sheet reports
// them: which ones, in which order, their texts, and streams cut short.
#include <gtest/gtest.h>

#include <sstream>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "interface/filter_abi.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// One reported property as read back from a trace. The defaulted comparison covers id, text and
// name, so comparing two vectors of these checks the order of the report as well as its content.
struct Property {
    int id;
    std::string text;
    std::string name;  // of a user field
    bool operator==(const Property&) const = default;
};
// Lets a failed comparison print its entries as id:name:text; a property without a name shows two
// colons in a row, as in 6::Title.
std::ostream& operator<<(std::ostream& o, const Property& p) {
    return o << p.id << ":" << p.name << ":" << p.text;
}

// Rebuilds the property list from the text of a trace, one call per line. A begin tag of
// 0xA0010004 opens an entry, and the characters that follow are gathered into its text, or into
// its name while the inner 0x201C0000 bracket is open. Reading stops at the first OutSetAttribute,
// so the characters of the cells are not taken for property text.
std::vector<Property> Properties(const std::string& trace) {
    std::vector<Property> found;
    std::istringstream in(trace);
    // True between the begin and end of the name bracket. The end of the property itself needs no
    // flag, since the next begin tag adds a new entry and moves back() on.
    bool inName = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string call, tag;
        w >> call;
        if (call == "OutTagBegin") {
            // The id is the second operand: "OutTagBegin 0xA0010004 502 *502" gives 502. The
            // starred repeat after it is not read.
            int id;
            w >> tag >> id;
            if (tag == "0xA0010004") found.push_back({id, "", ""});
            if (tag == "0x201C0000") inName = true;
        } else if (call == "OutTagEnd") {
            w >> tag;
            if (tag == "0x201C0000") inName = false;
        } else if (call == "OutChar" && !found.empty()) {
            // Characters are traced as decimal codes, so "OutChar 78" adds an N. The check for an
            // empty list above drops characters that come before the first property, where back()
            // would have no entry to refer to.
            int c;
            w >> c;
            (inName ? found.back().name : found.back().text) += char(c);
        } else if (call == "OutSetAttribute") {
            break;  // the summary is over
        }
    }
    return found;
}

// Takes a built document all the way round: its streams are written, run through the filter, and
// the resulting trace is parsed back into properties.
std::vector<Property> PropertiesOf(const fx::Document& doc) { return Properties(Trace(doc.streams())); }

TEST(DocumentSummary, EveryPropertyInOrder) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.created = fx::Stamp("Ann", fx::dateValue(2001, 12, 31));
    // 30 February exists in no calendar, yet the short date form is expected to pass it through as
    // 02/30/00.
    doc.info.modified = fx::Stamp("Bob", fx::dateValue(2000, 2, 30));
    // The printed stamp reports its date under id 33 and nothing of its author, so this text must
    // be missing from the expected list.
    doc.info.printed = fx::Stamp("never shown", fx::dateValue(1999, 1, 5));
    doc.info.title = "Title";
    doc.info.subject = "Subject";
    doc.info.comment = "Comment";
    doc.info.keywords = "k1 k2";
    doc.info.user[0] = fx::UserField("Name", "Value");
    doc.info.user[1] = fx::UserField("", "no name");
    // A user field with a name but no value is left out. Ids follow the slot and not the count of
    // reported fields, so the field in slot 3 is still 504 and 503 is simply absent.
    doc.info.user[2] = fx::UserField("no value", "");
    doc.info.user[3] = fx::UserField("Last", "4");
    // The 78 hundredths are cut off, not rounded: the expected text is 12:34:56.
    doc.info.time = fx::timeValue(12, 34, 56, 78);
    doc.info.number = 65535;
    // Each version reports its name as 57, its comment as 58 and its date as 56, with empty parts
    // left out. The second version has no name and a date of 0, so it leaves a lone 58 at the end
    // of the list.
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

// Compares the raw calls instead of the parsed list, because the parser ignores where a property's
// own end tag stands. The name bracket has to open after the property and close before the first
// character of the value: 78 is the N of the name, 118 the v of the value.
TEST(DocumentSummary, UserFieldBracketsNest) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.user[1] = fx::UserField("N", "v");
    doc.info.time = 99999999;  // invalid: no editing time
    std::string section = FirstSection(Trace(doc.streams()));
    // Cuts the section just before its first attribute call, so only the section's opening calls
    // and the summary are compared.
    EXPECT_EQ(section.substr(0, section.find("OutSetAttribute")),
              Lines({"OutSectionType 1 0 0", "OutSectionName \"s\"", "OutTagBegin 0xA0010004 502 *502",
                     "OutTagBegin 0x201C0000 502 *502", "OutChar 78", "OutTagEnd 0x201C0000 -1", "OutChar 118",
                     "OutTagEnd 0xA0010004 -1", "OutTagBegin 0xA0010004 48 *48", "OutChar 48",
                     "OutTagEnd 0xA0010004 -1"}));
}

// Sets out what the short forms accept. A stamp or time outside the range is dropped entirely,
// while the revision number under 48 is still reported after it.
TEST(DocumentSummary, DatesAndTimes) {
    struct Case {
        uint32_t date;
        uint32_t time;
        const char* dateText;  // null: not reported
        const char* timeText;
    };
    // The year is written as its last two digits, so 1905 gives 05. Year 0, month 0, month 13 and
    // day 0 each drop the date. Hours run only to 12 here: 12:59:59 is reported and 13:00:00 is
    // not, and a minute or second of 60 drops the time too.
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
        // Only the date of the stamp is set. The author stays empty and so adds no entry of id 38
        // to the expected list.
        doc.info.created.date = c.date;
        doc.info.time = c.time;
        std::vector<Property> expected;
        if (c.dateText) expected.push_back({23, c.dateText, ""});
        if (c.timeText) expected.push_back({28, c.timeText, ""});
        expected.push_back({48, "0", ""});
        EXPECT_EQ(PropertiesOf(doc), expected) << c.date << " " << c.time;
    }
}

// Each text has a stored length and a fixed room. The length decides how many characters are read,
// but not where the next field starts, so an overlong text must not shift the fields behind it.
TEST(DocumentSummary, FixedFieldsKeepTheirPlaceWhateverTheirLength) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.info.title = std::string(63, 't');        // exactly the capacity
    doc.info.subject = fx::FixedText("abc", 70);  // longer than the capacity: reads into the next field
    doc.info.comment = "c";
    doc.info.number = 7;
    auto props = PropertiesOf(doc);
    // Stops the test here if entries are missing, since the checks below index the first three.
    ASSERT_GE(props.size(), 3u);
    EXPECT_EQ(props[0], (Property{6, std::string(63, 't'), ""}));
    EXPECT_EQ(props[1].id, 5);
    // All 70 stated characters are reported. Beyond the leading abc they come from whatever bytes
    // follow, so only the count and the first three are checked.
    EXPECT_EQ(props[1].text.size(), 70u);
    EXPECT_EQ(props[1].text.substr(0, 3), "abc");
    // The next field still begins capacity + 2 bytes on.
    EXPECT_EQ(props[2], (Property{1, "c", ""}));
    // The revision comes last and sits well behind the overlong subject, so a correct 7 shows that
    // the later fields kept their places too.
    EXPECT_EQ(props.back(), (Property{48, "7", ""}));
}

TEST(DocumentSummary, NoVersionListAndAnEmptyOne) {
    fx::Document doc;
    doc.sheet("s").number(0, 0, 1);
    doc.versions.add("a", "b", fx::dateValue(2000, 1, 1));
    // The version added above must leave no trace once the list is withheld. The result is then
    // the same as for a document whose list has no entries: just the zero editing time and the
    // revision.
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
    // Offset of the length of the first author in the property stream. Keeping 3 bytes from here
    // leaves the two length bytes and one character, hence the lone "A" expected of "Ann".
    const size_t fixedStart = 2 + base.info.header.size() + 7;
    struct Case {
        const char* what;
        // Bytes to keep of each stream. 100000 is more than either one holds and so means uncut.
        size_t infoBytes;
        size_t versionBytes;
        std::vector<Property> expected;
    };
    const std::vector<Property> full = {{38, "Ann", ""}, {23, "12/31/01", ""}, {6, "Title", ""}, {28, "00:00:00", ""},
                                        {48, "0", ""}, {57, "v1", ""}, {58, "first", ""}, {56, "03/04/02", ""}};
    // The two streams are cut separately, and a cut in the properties must not cost the version
    // list. In the version list 7 bytes are 4 up to the end of the count, 2 of text length and 1
    // character, which gives "v" out of "v1".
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
        // Shrinks only; resizing to a larger size would pad the stream with zeros and the uncut
        // cases would no longer be whole.
        if (c.infoBytes < info.size()) info.resize(c.infoBytes);
        if (c.versionBytes < versions.size()) versions.resize(c.versionBytes);
        // A count of 65535 phantom versions must not be walked either.
        if (c.versionBytes == 4) versions[2] = versions[3] = 0xFF;
        std::string trace = Trace(streams);
        EXPECT_EQ(Properties(trace), c.expected) << c.what;
        // The parsed list ends at the first attribute call, so this bound also catches excess
        // output after it. A run of 65535 phantom characters, at one traced line each, would go
        // far past 20000 bytes.
        EXPECT_LT(trace.size(), 20000u) << c.what;
    }
}

// Host option 114 for the length of a test.
struct FullTimeStamps {
    // The option is host-wide state, so it is tied to the scope of this object. Declare it before
    // the filter runs, and keep it alive until the trace has been taken.
    explicit FullTimeStamps(uint32_t value) { host::setOption(kOptionFullTimeStamps, value); }
    // Clears the option instead of putting an earlier value back, so two of these must not be
    // nested.
    ~FullTimeStamps() { host::clearOption(kOptionFullTimeStamps); }
};

// The properties each real file holds, as its bytes and other readers have
// them: Calc 3.1 and Calc 4 write a 16-bit value before the editing time
// that Calc 5 does not, and a stamp of 1 January 1601 means never.
TEST(DocumentSummary, PropertiesOfTheRealFiles) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc");
    struct Case {
        const char* file;
        // The lists differ only in their stamps. The editing times of these files are short enough
        // to read the same in both forms.
        std::vector<Property> plain, full;  // option 114 unset; set
    };
    const Case cases[] = {
        {"nimp-calc31.sdc",
         {{38, "alonso laurent", ""}, {23, "09/29/15", ""}, {3, "alonso laurent", ""}, {46, "09/29/15", ""},
          {33, "09/29/15", ""}, {6, "nimp", ""}, {28, "00:01:37", ""}, {48, "2", ""}},
         {{38, "alonso laurent", ""}, {23, "2015-09-29T17:23:18", ""}, {3, "alonso laurent", ""},
          {46, "2015-09-29T17:23:18", ""}, {33, "2015-09-29T17:23:18", ""}, {6, "nimp", ""},
          {28, "00:01:37", ""}, {48, "2", ""}}},
        {"cellformats-calc4.sdc",
         {{38, "windows-vm", ""}, {23, "03/20/07", ""}, {46, "01/06/17", ""}, {501, "12.0000", "AppVersion"},
          {502, "0", "DocSecurity"}, {503, "false", "HyperlinksChanged"}, {504, "false", "LinksUpToDate"},
          {28, "00:00:01", ""}, {48, "2", ""}},
         {{38, "windows-vm", ""}, {23, "2007-03-20T17:16:44", ""}, {46, "2017-01-06T10:37:19", ""},
          {501, "12.0000", "AppVersion"}, {502, "0", "DocSecurity"}, {503, "false", "HyperlinksChanged"},
          {504, "false", "LinksUpToDate"}, {28, "00:00:01", ""}, {48, "2", ""}}},
        {"cellformats-calc5.sdc",
         {{38, "windows-vm", ""}, {23, "03/20/07", ""}, {46, "01/06/17", ""}, {501, "12.0000", "AppVersion"},
          {502, "0", "DocSecurity"}, {503, "false", "HyperlinksChanged"}, {504, "false", "LinksUpToDate"},
          {28, "00:00:02", ""}, {48, "2", ""}},
         {{38, "windows-vm", ""}, {23, "2007-03-20T17:16:44", ""}, {46, "2017-01-06T10:21:15", ""},
          {501, "12.0000", "AppVersion"}, {502, "0", "DocSecurity"}, {503, "false", "HyperlinksChanged"},
          {504, "false", "LinksUpToDate"}, {28, "00:00:02", ""}, {48, "2", ""}}},
        {"example-calc52.sdc",
         {{38, "Christiaan Fluit", ""}, {23, "10/30/05", ""}, {3, "Christiaan Fluit", ""}, {46, "10/30/05", ""},
          {28, "00:00:29", ""}, {48, "2", ""}},
         {{38, "Christiaan Fluit", ""}, {23, "2005-10-30T01:03:27", ""}, {3, "Christiaan Fluit", ""},
          {46, "2005-10-30T01:03:56", ""}, {28, "00:00:29", ""}, {48, "2", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The plain reading has to come before the option is set. The guard below lasts to the end
        // of the loop body, so the next file starts with the option cleared again.
        EXPECT_EQ(Properties(TraceFile(SamplePath(c.file))), c.plain);
        FullTimeStamps on(1);
        EXPECT_EQ(Properties(TraceFile(SamplePath(c.file))), c.full);
    }
}

// Where the editing time and the revision stand: after the 16-bit value
// that Calc 3.1 and 4 write, or right after the date and time before it.
TEST(DocumentSummary, EditingTimeWithAndWithoutTheValueBeforeIt) {
    struct Case {
        const char* what;
        // Empty writes no value at all, as Calc 5 does; 0 writes a 16-bit zero, as Calc 3.1 and 4
        // do.
        std::optional<uint16_t> before;
        uint32_t time;
        uint16_t revision;
        fx::Bytes tail;
        const char* timeText;  // null: none
    };
    const fx::Bytes calc5Tail(36, 0);
    // The times of 65536 are the hard ones: their low 16 bits are zero and look just like the
    // value that may stand before the time. As decimal digits 65536 reads 00 06 55 36, which is
    // 00:06:55 and 36 hundredths. The cases with an empty tail check that the choice does not
    // depend on bytes after the revision.
    const Case cases[] = {
        {"Calc 4, a second", 0, fx::timeValue(0, 0, 1), 2, calc5Tail, "00:00:01"},
        {"Calc 4, a long time", 0, fx::timeValue(11, 22, 33, 44), 17, calc5Tail, "11:22:33"},
        {"Calc 4, a multiple of 65536", 0, 65536, 3, calc5Tail, "00:06:55"},
        {"Calc 4, nothing after the revision", 0, fx::timeValue(0, 1, 37), 2, {}, "00:01:37"},
        {"Calc 5, two seconds", {}, fx::timeValue(0, 0, 2), 2, calc5Tail, "00:00:02"},
        {"Calc 5, no time at all", {}, 0, 2, calc5Tail, "00:00:00"},
        {"Calc 5, a multiple of 65536", {}, 65536, 3, calc5Tail, "00:06:55"},
        {"Calc 5, nothing after the revision", {}, fx::timeValue(0, 0, 29, 52), 2, {}, "00:00:29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::Document doc;
        doc.sheet("s").number(0, 0, 1);
        // Fills the date and time ahead of the editing time with real values, so that the reader
        // has to find its place next to data that is not zero.
        doc.info.spare3 = fx::dateValue(2017, 1, 6);
        doc.info.spare4 = fx::timeValue(10, 37, 18);
        doc.info.beforeTime = c.before;
        doc.info.time = c.time;
        doc.info.number = c.revision;
        doc.info.tail = c.tail;
        std::vector<Property> expected;
        if (c.timeText) expected.push_back({28, c.timeText, ""});
        expected.push_back({48, std::to_string(c.revision), ""});
        EXPECT_EQ(PropertiesOf(doc), expected);
    }
}

// Option 114: stamps as ISO 8601 date and time, the editing time with any
// hours; a stamp of 1 January 1601 is never, with the option or without.
TEST(DocumentSummary, FullTimeStamps) {
    // Serves both tables below; the one for editing times leaves the date at 0 and does not use
    // it.
    struct Case {
        uint32_t date, time;
        const char* plain;  // option unset; null: no property
        const char* full;   // option set
    };
    // The long form checks the calendar where the short one does not: 29 February passes for 2000
    // and drops the stamp for 2001. A bad time of day, such as 24:00 or 9:60, costs only the time
    // and keeps the date. The year must fit four digits, while the short form still writes 12345
    // as 45.
    const Case stamps[] = {
        {fx::dateValue(2007, 3, 20), fx::timeValue(17, 16, 44), "03/20/07", "2007-03-20T17:16:44"},
        {fx::dateValue(1999, 12, 31), fx::timeValue(23, 59, 59, 99), "12/31/99", "1999-12-31T23:59:59"},
        {fx::dateValue(2000, 2, 29), fx::timeValue(0, 0, 0), "02/29/00", "2000-02-29T00:00:00"},
        {fx::dateValue(2001, 4, 5), fx::timeValue(24, 0, 0), "04/05/01", "2001-04-05"},  // no time of day
        {fx::dateValue(2001, 4, 5), fx::timeValue(9, 60, 0), "04/05/01", "2001-04-05"},
        {fx::dateValue(2001, 2, 29), 0, "02/29/01", nullptr},  // no such day
        {fx::dateValue(2000, 2, 30), 0, "02/30/00", nullptr},
        {fx::dateValue(12345, 1, 1), 0, "01/01/45", nullptr},   // beyond four digits
        {fx::dateValue(1601, 1, 1), 0, nullptr, nullptr},       // never
        {fx::dateValue(1601, 1, 2), 0, "01/02/01", "1601-01-02T00:00:00"},
        {fx::dateValue(2001, 13, 1), 0, nullptr, nullptr},
    };
    for (const Case& c : stamps) {
        SCOPED_TRACE(c.date);
        fx::Document doc;
        doc.sheet("s").number(0, 0, 1);
        doc.info.created = fx::Stamp("", c.date, c.time);
        doc.info.modified = fx::Stamp("", c.date, c.time);
        doc.info.printed = fx::Stamp("", c.date, c.time);
        doc.info.time = 99999999;  // no editing time
        // The version's time of day goes into the extra member of its stamp, so its date under id
        // 56 is expected in the same form as the three document stamps.
        doc.versions.add("a", "", c.date).versions.back().stamp.extra = c.time;
        // 2 is expected to act like 1: any value but zero turns the long form on. An explicit 0
        // must give the same result as an unset option.
        for (uint32_t option : {0u, 1u, 2u}) {
            FullTimeStamps set(option);
            const char* text = option ? c.full : c.plain;
            std::vector<Property> expected;
            if (text) expected = {{23, text, ""}, {46, text, ""}, {33, text, ""}};
            expected.push_back({48, "0", ""});
            expected.push_back({57, "a", ""});
            if (text) expected.push_back({56, text, ""});
            EXPECT_EQ(PropertiesOf(doc), expected) << "option " << option;
        }
    }
    // The option lifts the limit of 12 hours but not those on minutes and seconds. 4294:59:59 is
    // stored as 4294595900, close to the 4294967295 that 32 bits can hold, so 4294 is the highest
    // hour there is.
    const Case times[] = {
        {0, fx::timeValue(12, 0, 0), "12:00:00", "12:00:00"},
        {0, fx::timeValue(13, 5, 9), nullptr, "13:05:09"},
        {0, fx::timeValue(123, 4, 5), nullptr, "123:04:05"},
        {0, fx::timeValue(4294, 59, 59), nullptr, "4294:59:59"},
        {0, fx::timeValue(1, 60, 0), nullptr, nullptr},
    };
    for (const Case& c : times) {
        SCOPED_TRACE(c.time);
        fx::Document doc;
        doc.sheet("s").number(0, 0, 1);
        doc.info.time = c.time;
        for (uint32_t option : {0u, 1u}) {
            FullTimeStamps set(option);
            const char* text = option ? c.full : c.plain;
            std::vector<Property> expected;
            if (text) expected.push_back({28, text, ""});
            expected.push_back({48, "0", ""});
            EXPECT_EQ(PropertiesOf(doc), expected) << "option " << option;
        }
    }
}

}  // namespace
}  // namespace sdc::test
