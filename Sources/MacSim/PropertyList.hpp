#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace macsim {

/// A property-list value and its XML form, as the system's property-list serialisation writes
/// and reads it: strings, integers, booleans, dates, arrays and dictionaries (keys written sorted).
struct PropertyList {
    enum class Kind { string, integer, boolean, date, array, dictionary };

    Kind kind = Kind::string;
    std::string string;
    std::int64_t integer = 0;
    bool boolean = false;
    /// A date in whole seconds since 2001-01-01 00:00:00 UTC: the XML form keeps no fraction.
    std::int64_t dateSeconds = 0;
    std::vector<PropertyList> array;
    std::vector<std::pair<std::string, PropertyList>> dictionary;

    /// The dates the XML form holds, years of four digits: 0001-01-01T00:00:00Z to
    /// 9999-12-31T23:59:59Z.
    static constexpr std::int64_t earliestDate = -63113904000;
    static constexpr std::int64_t latestDate = 252423993599;

    static PropertyList text(std::string value);
    static PropertyList number(std::int64_t value);
    static PropertyList flag(bool value);
    /// A date; one outside the years the XML form holds is kept at the nearest end of them.
    static PropertyList date(std::int64_t secondsSince2001);
    static PropertyList list(std::vector<PropertyList> items);
    static PropertyList dict(std::vector<std::pair<std::string, PropertyList>> entries);

    /// The entry for a key of a dictionary; none for another kind or a missing key.
    const PropertyList* find(std::string_view key) const;

    /// The deepest nesting of arrays and dictionaries read: far beyond any file the system writes,
    /// far below what would strain a stack. Deeper input is unreadable.
    static constexpr int maxNesting = 256;

    /// An XML property list (version 1.0) with this value at its root.
    std::string xml() const;
    /// None when the text is no XML property list of the kinds above, declares entities or nests
    /// deeper than maxNesting.
    static std::optional<PropertyList> fromXml(std::string_view xml);

    bool operator==(const PropertyList&) const = default;
};

} // namespace macsim
