#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "MacSim/SimGeometry.hpp"

namespace macsim {

/// An accessibility element: an application (window -1) or one of its accessibility windows by index.
struct SimElement {
    std::int32_t pid = 0;
    std::int32_t window = -1;

    bool operator==(const SimElement&) const = default;
};

/// A value as the system's calls hand it out (property lists, window list entries, registry
/// properties, accessibility attributes). Callers must check its kind, as they would on the Mac:
/// a reading may be of an unexpected type, and tests feed malformed ones on purpose.
class SimValue {
public:
    using Array = std::vector<SimValue>;
    /// Keys are values too, so a dictionary whose keys are not all texts can be built.
    using Dictionary = std::vector<std::pair<SimValue, SimValue>>;

    SimValue() = default;

    static SimValue boolean(bool value);
    static SimValue integer(std::int64_t value);
    static SimValue real(double value);
    static SimValue text(std::string value);
    static SimValue array(Array items);
    /// Text keys, in order.
    static SimValue dictionary(std::initializer_list<std::pair<std::string, SimValue>> entries);
    static SimValue rawDictionary(Dictionary entries);
    static SimValue element(SimElement element);
    /// The accessibility point and size values.
    static SimValue axPoint(SimPoint point);
    static SimValue axSize(SimSize size);

    bool isNumber() const;
    bool isDictionary() const { return std::holds_alternative<Dictionary>(storage); }

    /// Booleans count as the numbers 0 and 1, as they do on the Mac.
    std::optional<double> number() const;
    /// The number when it is a whole number in the signed 64-bit range, else none.
    std::optional<std::int64_t> wholeNumber() const;
    const std::string* textValue() const { return std::get_if<std::string>(&storage); }
    const Array* arrayValue() const { return std::get_if<Array>(&storage); }
    const Dictionary* dictionaryValue() const { return std::get_if<Dictionary>(&storage); }
    std::optional<SimElement> elementValue() const;
    std::optional<SimPoint> axPointValue() const;
    std::optional<SimSize> axSizeValue() const;

    /// A dictionary whose every key is a text.
    bool hasTextKeys() const;
    /// The value under a text key of a dictionary; none when absent or not a dictionary.
    const SimValue* lookup(std::string_view key) const;
    /// Adds or replaces the entry under a text key; turns a value of another kind into a dictionary.
    void set(const std::string& key, SimValue value);
    void remove(std::string_view key);

    bool operator==(const SimValue&) const = default;

private:
    struct AXPoint {
        SimPoint point;
        bool operator==(const AXPoint&) const = default;
    };
    struct AXSize {
        SimSize size;
        bool operator==(const AXSize&) const = default;
    };

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Dictionary, SimElement,
                 AXPoint, AXSize>
        storage;
};

} // namespace macsim
