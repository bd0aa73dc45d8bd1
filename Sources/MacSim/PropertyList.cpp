/*
 * Writes and reads the XML form of PropertyList. Writing walks the value recursively into
 * tab-indented text, escapes markup characters, formats dates as UTC text through civil-day
 * arithmetic, and writes dictionary keys sorted. Reading hands the whole text to expat in one
 * call; Reader's callbacks build values on an explicit stack of open containers, attach each
 * finished value to the array or the pending dictionary key on top, and stop the parser at the
 * first rule broken. In that case fromXml returns nothing at all, never a partial value.
 */
#include "MacSim/PropertyList.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include <expat.h>

#include "Dispatch/Date.hpp"

namespace macsim {

namespace {

// Used only for element content (strings and keys), so quotes need no escaping.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r': // a reader turns a bare carriage return into a line feed
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Dates count seconds from 2001-01-01, 11323 days after 1970-01-01.
constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t daysFrom1970To2001 = 11323;

// floorDivide keeps rest in 0 to 86399 for dates before 2001: seconds -1 gives days -1 and rest
// 86399, so day 11322 after 1970 and "2000-12-31T23:59:59Z".
std::string dateText(std::int64_t seconds) {
    const std::int64_t days = dispatch::floorDivide(seconds, secondsPerDay);
    const std::int64_t rest = seconds - days * secondsPerDay;
    const dispatch::CivilDay date = dispatch::CivilDay::fromDaysSince1970(days + daysFrom1970To2001);
    char text[128]; // room for any values, though a year has four digits here
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

/// "YYYY-MM-DDTHH:MM:SSZ" and nothing else: the form the system's writer gives.
std::optional<std::int64_t> parseDate(std::string_view text) {
    // Fixed positions only: no fraction, no offset other than Z, and no shorter fields.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // Parses digits only, so a sign or a space is rejected; at most four digits, so the unsigned
    // value cannot overflow.
    auto field = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // Year 0 and second 60 are rejected; a leap second cannot be read.
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000-02-29 is accepted, 1900-02-29 is rejected.
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day > monthDays[*month - 1] + (*month == 2 && leap ? 1 : 0))
        return std::nullopt;
    const dispatch::CivilDay date{*year, static_cast<int>(*month), static_cast<int>(*day)};
    // "2001-01-02T00:00:01Z" gives 11324 days since 1970, minus 11323, which is 1 day, so 86400 +
    // 1 = 86401 seconds.
    return (date.daysSince1970() - daysFrom1970To2001) * secondsPerDay + *hour * 3600 + *minute * 60 +
           *second;
}

// Recursion depth follows the value's own nesting; each level adds one tab of indent.
void write(const PropertyList& value, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    switch (value.kind) {
    case PropertyList::Kind::string:
        out += indent + "<string>" + escaped(value.string) + "</string>\n";
        break;
    case PropertyList::Kind::integer:
        out += indent + "<integer>" + std::to_string(value.integer) + "</integer>\n";
        break;
    case PropertyList::Kind::boolean:
        out += indent + (value.boolean ? "<true/>\n" : "<false/>\n");
        break;
    case PropertyList::Kind::date:
        out += indent + "<date>" + dateText(value.dateSeconds) + "</date>\n";
        break;
    case PropertyList::Kind::array:
        if (value.array.empty()) {
            out += indent + "<array/>\n";
            break;
        }
        out += indent + "<array>\n";
        for (const auto& item : value.array)
            write(item, depth + 1, out);
        out += indent + "</array>\n";
        break;
    case PropertyList::Kind::dictionary: {
        if (value.dictionary.empty()) {
            out += indent + "<dict/>\n";
            break;
        }
        // Sorts a copy so the caller's entry order is untouched; the sort is stable, so duplicate
        // keys keep their relative order in the output.
        auto entries = value.dictionary;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out += indent + "<dict>\n";
        for (const auto& [key, item] : entries) {
            // The key sits one tab deeper than <dict>, and its value is written at the same depth.
            out += indent + "\t<key>" + escaped(key) + "</key>\n";
            write(item, depth + 1, out);
        }
        out += indent + "</dict>\n";
        break;
    }
    }
}

/// Reads an XML property list with expat, one event at a time, on a stack of its own: the depth of
/// the input never reaches the call stack. Entity declarations (with them the network, local files
/// and expansion bombs) make a document unreadable, and so does nesting past the limit.
class Reader {
public:
    std::optional<PropertyList> read(std::string_view xml) {
        // XML_Parse takes an int length, so longer text is refused rather than truncated.
        if (xml.size() > static_cast<std::size_t>(INT_MAX))
            return std::nullopt;
        // The parser is freed on every return; the raw parser member exists only so fail can stop
        // it from inside a callback.
        const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> owned(XML_ParserCreate(nullptr),
                                                                                 &XML_ParserFree);
        parser = owned.get();
        if (!parser)
            return std::nullopt;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::started, &Reader::ended);
        XML_SetCharacterDataHandler(parser, &Reader::characters);
        XML_SetEntityDeclHandler(parser, &Reader::entityDeclared);
        XML_SetSkippedEntityHandler(parser, &Reader::entitySkipped);
        const auto status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
        // A parse status of OK is not enough: failed covers rules expat does not know, and closed
        // requires </plist> after exactly one root value.
        if (status != XML_STATUS_OK || failed || !closed)
            return std::nullopt;
        return std::move(root);
    }

private:
    enum class Text { none, string, integer, date, key, empty };
    struct Container {
        PropertyList value;
        // Set by a finished <key>; cleared when the value it names is added.
        std::optional<std::string> key; // a dictionary's key waiting for its value
    };

    // Only the first failure stops the parser; later calls return at once.
    void fail() {
        if (failed)
            return;
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    void add(PropertyList value) {
        if (stack.empty()) {
            // A second root value, or a value outside <plist>, fails.
            if (root || !inPlist)
                return fail();
            root = std::move(value);
            return;
        }
        Container& top = stack.back();
        if (top.value.kind == PropertyList::Kind::array) {
            top.value.array.push_back(std::move(value));
        } else if (top.key) {
            // Duplicate keys are kept as separate entries; find returns the first of them.
            top.value.dictionary.emplace_back(std::move(*top.key), std::move(value));
            top.key.reset();
        } else {
            // A value inside a dictionary with no key before it, such as <dict><string/></dict>,
            // fails.
            fail();
        }
    }

    void start(std::string_view name) {
        // No element may open inside a leaf, as in <string><b/></string>, nor after </plist>.
        if (leaf != Text::none || closed)
            return fail();
        if (name == "plist") {
            if (inPlist)
                return fail();
            inPlist = true;
            return;
        }
        if (!inPlist)
            return fail();
        if (name == "array" || name == "dict") {
            // The stack holds only open containers, so its size is the nesting depth; the 257th
            // level fails.
            if (stack.size() == static_cast<std::size_t>(PropertyList::maxNesting))
                return fail();
            // A container nested in a dictionary needs a pending key, just as a leaf value does.
            if (!stack.empty() && stack.back().value.kind == PropertyList::Kind::dictionary &&
                !stack.back().key)
                return fail();
            stack.push_back(
                {name == "array" ? PropertyList::list({}) : PropertyList::dict({}), std::nullopt});
        } else if (name == "string" || name == "integer" || name == "date" || name == "key") {
            leaf = name == "string"    ? Text::string
                   : name == "integer" ? Text::integer
                   : name == "date"    ? Text::date
                                       : Text::key;
            content.clear();
        } else if (name == "true" || name == "false") {
            leaf = Text::empty;
            content.clear();
        } else {
            fail(); // a kind this reader does not hold (real, data) or no property-list element
        }
    }

    void end(std::string_view name) {
        // Resets leaf so that the next element may start, whichever branch below runs.
        const Text reading = std::exchange(leaf, Text::none);
        if (name == "plist") {
            // An empty <plist></plist> is unreadable.
            closed = root.has_value();
            if (!closed)
                fail();
        } else if (name == "array" || name == "dict") {
            // A dictionary closing with a key still waiting, as in <dict><key>a</key></dict>,
            // fails.
            if (stack.empty() || stack.back().key)
                return fail();
            PropertyList value = std::move(stack.back().value);
            stack.pop_back();
            add(std::move(value));
        } else if (reading == Text::string) {
            add(PropertyList::text(std::move(content)));
        } else if (reading == Text::integer) {
            std::int64_t number = 0;
            // from_chars rejects empty text, a leading "+" or space, and values outside int64; the
            // check on rest rejects trailing characters such as "5 ".
            const auto [rest, error] =
                std::from_chars(content.data(), content.data() + content.size(), number);
            if (error != std::errc() || rest != content.data() + content.size())
                return fail();
            add(PropertyList::number(number));
        } else if (reading == Text::date) {
            const auto seconds = parseDate(content);
            if (!seconds)
                return fail();
            add(PropertyList::date(*seconds));
        } else if (reading == Text::key) {
            // A key must stand directly in a dictionary, and there must be no key already waiting.
            if (stack.empty() || stack.back().value.kind != PropertyList::Kind::dictionary ||
                stack.back().key)
                return fail();
            stack.back().key = std::move(content);
        } else if (reading == Text::empty) {
            // Even white space inside <true> or <false> makes the document unreadable.
            if (!content.empty())
                return fail();
            add(PropertyList::flag(name == "true"));
        }
    }

    // expat may deliver one run of text in several calls, so leaf text is accumulated, not
    // replaced.
    void append(std::string_view bytes) {
        if (leaf != Text::none) {
            content.append(bytes);
            return;
        }
        // Between elements only white space may stand.
        if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos)
            fail();
    }

    // A stopped parser still reports what it had in hand (the end of an empty element comes with its
    // start): once the reader has failed, nothing reaches its stack again.
    static void XMLCALL started(void* data, const XML_Char* name, const XML_Char**) {
        if (auto* reader = static_cast<Reader*>(data); !reader->failed)
            reader->start(name);
    }
    static void XMLCALL ended(void* data, const XML_Char* name) {
        if (auto* reader = static_cast<Reader*>(data); !reader->failed)
            reader->end(name);
    }
    static void XMLCALL characters(void* data, const XML_Char* bytes, int length) {
        if (auto* reader = static_cast<Reader*>(data); !reader->failed)
            reader->append(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
    static void XMLCALL entityDeclared(void* data, const XML_Char*, int, const XML_Char*, int,
                                       const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        // Any entity declaration fails the document, even one that is never used.
        static_cast<Reader*>(data)->fail();
    }
    // A reference to an entity the parser does not expand fails the document.
    static void XMLCALL entitySkipped(void* data, const XML_Char*, int) {
        static_cast<Reader*>(data)->fail();
    }

    XML_Parser parser = nullptr;
    std::vector<Container> stack;
    std::optional<PropertyList> root;
    Text leaf = Text::none; // the element whose text is being read
    std::string content;
    // Set by the opening <plist>; before it, only that element is accepted.
    bool inPlist = false;
    bool closed = false;
    bool failed = false;
};

} // namespace

// The default kind is already string, so only the text needs setting.
PropertyList PropertyList::text(std::string value) {
    PropertyList item;
    item.string = std::move(value);
    return item;
}

PropertyList PropertyList::number(std::int64_t value) {
    PropertyList item;
    item.kind = Kind::integer;
    item.integer = value;
    return item;
}

PropertyList PropertyList::flag(bool value) {
    PropertyList item;
    item.kind = Kind::boolean;
    item.boolean = value;
    return item;
}

PropertyList PropertyList::date(std::int64_t secondsSince2001) {
    PropertyList item;
    item.kind = Kind::date;
    // For example, a value below earliestDate is stored as earliestDate, so dateText never has to
    // write a year outside four digits.
    item.dateSeconds = std::clamp(secondsSince2001, earliestDate, latestDate);
    return item;
}

PropertyList PropertyList::list(std::vector<PropertyList> items) {
    PropertyList item;
    item.kind = Kind::array;
    item.array = std::move(items);
    return item;
}

PropertyList PropertyList::dict(std::vector<std::pair<std::string, PropertyList>> entries) {
    PropertyList item;
    item.kind = Kind::dictionary;
    item.dictionary = std::move(entries);
    return item;
}

// A linear search that returns the first entry with the key, or null for a kind other than a
// dictionary.
const PropertyList* PropertyList::find(std::string_view key) const {
    if (kind != Kind::dictionary)
        return nullptr;
    for (const auto& [name, item] : dictionary) {
        if (name == key)
            return &item;
    }
    return nullptr;
}

std::string PropertyList::xml() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    // The root value is written at depth 0, with no indent, directly inside <plist>.
    write(*this, 0, out);
    out += "</plist>\n";
    return out;
}

std::optional<PropertyList> PropertyList::fromXml(std::string_view xml) {
    // A fresh Reader for each call, so no state carries over from one document to the next.
    return Reader().read(xml);
}

} // namespace macsim
