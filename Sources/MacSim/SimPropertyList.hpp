#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace macsim {

/// One value of a flat property-list dictionary.
using PropertyValue = std::variant<std::string, std::int64_t, double, bool>;
using PropertyDictionary = std::map<std::string, PropertyValue>;

/// XML property lists whose top level is a dictionary, as bundles keep their information entries.
/// Entries of other kinds (arrays, nested dictionaries, dates, data) are skipped when read.
struct SimPropertyList {
    static std::string xml(const PropertyDictionary& dictionary);
    /// None when the text is no property list or its top level is no dictionary.
    static std::optional<PropertyDictionary> parse(std::string_view text);
};

} // namespace macsim
