/*
 * Tests the XML writer and reader of PropertyList. Output is checked byte for byte, with sorted
 * keys and escaped text, and reading the output back must give the same value. Dates count whole
 * seconds and are clamped to years with four digits. The reader must refuse input that is
 * malformed, unfinished, nested too deeply or that declares entities. agent builds the dictionary
 * shared by the writing and round-trip tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MacSim/PropertyList.hpp"

namespace macsim {
namespace {

// Keys are given out of alphabetical order so the writer's sorting shows. The third program
// argument holds &, <, > and double quotes so that escaping shows.
PropertyList agent() {
    return PropertyList::dict({
        {"Label", PropertyList::text("example.quorvel.Quorvel.lid-guard")},
        {"ProgramArguments", PropertyList::list({PropertyList::text("/bin/sh"), PropertyList::text("-c"),
                                                 PropertyList::text("[ -f \"$m\" ] && a < b & c > d")})},
        {"AssociatedBundleIdentifiers", PropertyList::list({PropertyList::text("example.quorvel.Quorvel")})},
        {"StartInterval", PropertyList::number(30)},
        {"RunAtLoad", PropertyList::flag(true)},
        {"ProcessType", PropertyList::text("Background")},
    });
}

// Keys come out sorted whatever their insertion order, with one tab per nesting level. &, < and >
// become entities, while double quotes in string text stay as they are.
TEST(PropertyList, WritesXmlWithSortedKeys) {
    EXPECT_EQ(agent().xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n"
                             "<dict>\n"
                             "\t<key>AssociatedBundleIdentifiers</key>\n"
                             "\t<array>\n"
                             "\t\t<string>example.quorvel.Quorvel</string>\n"
                             "\t</array>\n"
                             "\t<key>Label</key>\n"
                             "\t<string>example.quorvel.Quorvel.lid-guard</string>\n"
                             "\t<key>ProcessType</key>\n"
                             "\t<string>Background</string>\n"
                             "\t<key>ProgramArguments</key>\n"
                             "\t<array>\n"
                             "\t\t<string>/bin/sh</string>\n"
                             "\t\t<string>-c</string>\n"
                             "\t\t<string>[ -f \"$m\" ] &amp;&amp; a &lt; b &amp; c &gt; d</string>\n"
                             "\t</array>\n"
                             "\t<key>RunAtLoad</key>\n"
                             "\t<true/>\n"
                             "\t<key>StartInterval</key>\n"
                             "\t<integer>30</integer>\n"
                             "</dict>\n"
                             "</plist>\n");
}

// Reading reverses the escaping. A hexadecimal and a decimal character reference each decode to
// UTF-8: &#x263A; gives three bytes and &#65; gives A.
TEST(PropertyList, ReadsBackWhatItWrites) {
    const auto read = PropertyList::fromXml(agent().xml());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->find("ProgramArguments")->array.at(2).string, "[ -f \"$m\" ] && a < b & c > d");
    EXPECT_EQ(read->find("StartInterval")->integer, 30);
    EXPECT_TRUE(read->find("RunAtLoad")->boolean);
    EXPECT_EQ(read->find("Missing"), nullptr);
    EXPECT_EQ(PropertyList::fromXml("<plist><string>&#x263A;&#65;</string></plist>")->string, "\xE2\x98\xBA"
                                                                                              "A");
    // Line ends of every kind, in keys and values, come back as they were.
    const auto lineEnds = PropertyList::dict({{"a\r\nb\rc", PropertyList::text("\r\n\t\r x \n")}});
    // This equality holds only if carriage returns survive both writing and reading, since XML
    // line-end handling would otherwise fold them into plain newlines.
    EXPECT_EQ(PropertyList::fromXml(lineEnds.xml()), lineEnds);
}

// Each input has one fault: empty text, an unclosed root, a value where a dictionary needs a key,
// an integer that is not a number, an unknown entity, the unsupported real type, or text after the
// root.
TEST(PropertyList, RejectsWhatIsNoPropertyList) {
    for (const char* text : {"", "<plist>", "<plist><dict><string>x</string></dict></plist>",
                             "<plist><integer>x</integer></plist>", "<plist><string>&bogus;</string></plist>",
                             "<plist><real>1.5</real></plist>", "<plist><true/></plist> trailing"})
        EXPECT_EQ(PropertyList::fromXml(text), std::nullopt) << text;
}

// A date counts seconds from 2001-01-01T00:00:00Z, so the Unix epoch lies 978307200 seconds before
// it. Each case is checked both ways: the text reads as that count, and that count writes back as
// the same text.
TEST(PropertyList, DatesAreWholeSecondsInTheSystemsOneForm) {
    struct Case {
        const char* text;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"2001-01-01T00:00:00Z", 0},
        {"2001-01-01T00:00:01Z", 1},
        {"2000-12-31T23:59:59Z", -1},
        {"1970-01-01T00:00:00Z", -978307200},
        {"2024-02-29T12:34:56Z", 730902896},
        {"0001-01-01T00:00:00Z", PropertyList::earliestDate},
        {"9999-12-31T23:59:59Z", PropertyList::latestDate},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<plist><date>") + c.text + "</date></plist>";
        const auto read = PropertyList::fromXml(xml);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(*read, PropertyList::date(c.seconds)) << c.text;
        EXPECT_NE(PropertyList::date(c.seconds).xml().find(std::string("<date>") + c.text + "</date>"),
                  std::string::npos)
            << c.text;
    }
    // Beyond the years of four digits a date is kept at the nearest one the form holds.
    EXPECT_EQ(PropertyList::date(PropertyList::latestDate + 1).dateSeconds, PropertyList::latestDate);
    // The clamping also holds at the far negative end: INT64_MIN becomes earliestDate.
    EXPECT_EQ(PropertyList::date(INT64_MIN).dateSeconds, PropertyList::earliestDate);

    // The refused texts cover impossible days (30 February, and 29 February in 2023, which is not
    // a leap year), fields out of range, year 0000, a missing Z, a space for the T, fractional
    // seconds, a leading space, a sign and a month of one digit.
    for (const char* text :
         {"", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-01T00:00:00Z",
          "0000-01-01T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z", "2024-01-01T00:00:60Z",
          "2024-01-01T00:00:00", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00.5Z", " 2024-01-01T00:00:00Z",
          "+024-01-01T00:00:00Z", "2024-1-01T00:00:00Z"}) {
        const std::string xml = std::string("<plist><date>") + text + "</date></plist>";
        EXPECT_EQ(PropertyList::fromXml(xml), std::nullopt) << text;
    }
}

TEST(PropertyList, SmallHostileDocumentsAreUnreadable) {
    // The reader stops at the first fault; what the parser still reports after that must not reach
    // its stack. Empty elements are the sharpest case: their start and end arrive together.
    const char* cases[] = {
        "<array/>", // empty elements outside any plist
        "<dict/>",
        "<array></array>",
        "<string>x</string>",
        "<true/>",
        "<plist><array>", // unclosed elements
        "<plist><dict><key>k</key><string>v</string>",
        "<plist><string>x</plist>",
        "</array>", // stray end tags
        "<plist><array/></dict></plist>",
        "<plist></plist></array>",
        "text", // text outside any element
        "<plist>text<true/></plist>",
        "<plist><array/>text</plist>",
        "<plist><array/><dict/></plist>", // two roots
        "<plist><array/></plist><plist><array/></plist>",
        "<plist><true/><false/></plist>",
        "<plist><dict><key>k</key><dict/></dict></plist><array/>",
        "<plist><data>AAAA</data></plist>", // unknown elements
        "<plist><array><bogus/></array></plist>",
        "<plist><dict><bogus/></dict></plist>",
        "<bogus><array/></bogus>",
        "<plist><dict><key>k</key></dict></plist>", // a key without a value
        "<plist><dict><key>k</key><key>j</key><true/></dict></plist>",
        "<plist><array><string>x</string>", // ends in the middle
        "<plist><array><str",
        "<plist><dict><key>k",
        "<plist><array/></pli",
        "<plist><true/><",
        "<plist><string><array/></string></plist>", // elements inside text elements
        "<plist><key>k</key><true/></plist>",       // a key outside a dictionary
        "<plist><array><key>k</key><true/></array></plist>",
        "<plist><plist><true/></plist></plist>",
        "<plist><true>x</true></plist>",
        "<plist><date/></plist>", // a date without its text, or with an element in it
        "<plist><date><true/></date></plist>",
    };
    // Every case must fail as a whole, with no partial value.
    for (const char* text : cases)
        EXPECT_EQ(PropertyList::fromXml(text), std::nullopt) << text;

    // The same empty elements inside a plist are sound.
    EXPECT_EQ(PropertyList::fromXml("<plist><array/></plist>"), PropertyList::list({}));
    // The empty dictionary compares equal to dict({}), so an empty element yields a value, not a
    // missing one.
    EXPECT_EQ(PropertyList::fromXml("<plist><dict/></plist>"), PropertyList::dict({}));
}

/// An XML property list whose root holds `depth` arrays nested in one another around a string.
std::string nested(int depth) {
    // The arrays are opened and then closed in turn. For example, depth 2 gives
    // <array><array><string>deep</string></array></array> inside the plist element.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    text += "<string>deep</string>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>\n";
}

// Exactly maxNesting arrays are accepted. The walk down confirms that each level holds a single
// array until the string is reached.
TEST(PropertyList, ReadsNestingUpToItsLimitAndRefusesDeeperInput) {
    const auto deepest = PropertyList::fromXml(nested(PropertyList::maxNesting));
    ASSERT_TRUE(deepest);
    const PropertyList* inner = &*deepest;
    for (int i = 0; i < PropertyList::maxNesting; ++i) {
        ASSERT_EQ(inner->kind, PropertyList::Kind::array);
        ASSERT_EQ(inner->array.size(), 1u);
        inner = &inner->array.front();
    }
    EXPECT_EQ(*inner, PropertyList::text("deep"));

    // One array more than the limit is refused.
    EXPECT_EQ(PropertyList::fromXml(nested(PropertyList::maxNesting + 1)), std::nullopt);
    // Far past any stack: refused, not a crash.
    EXPECT_EQ(PropertyList::fromXml(nested(25000)), std::nullopt);
    // Each dictionary holds a key whose value never arrives and is never closed, so this input is
    // both very deep and unfinished.
    std::string dictionaries = "<plist>";
    for (int i = 0; i < 25000; ++i)
        dictionaries += "<dict><key>k</key>";
    EXPECT_EQ(PropertyList::fromXml(dictionaries), std::nullopt);
}

// Three kinds of declaration are tried: internal entities that expand into one another, an
// external entity naming a file, and a parameter entity. Each makes the document unreadable
// instead of being expanded or fetched.
TEST(PropertyList, DeclaredEntitiesMakeAFileUnreadable) {
    const std::string laughs =
        "<!DOCTYPE plist [<!ENTITY a \"haha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;</string></plist>";
    const std::string external = "<!DOCTYPE plist [<!ENTITY host SYSTEM "
                                 "\"file:///etc/hostname\">]><plist><string>&host;</string></plist>";
    const std::string parameter = "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]>"
                                  "<plist><string>x</string></plist>";
    for (const auto& text : {laughs, external, parameter})
        EXPECT_EQ(PropertyList::fromXml(text), std::nullopt) << text;
}

} // namespace
} // namespace macsim
