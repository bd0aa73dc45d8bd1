/*
 * Wraps each kind of system value in one tagged variant and lets callers read it back only after
 * checking its kind. The factories build a value of one kind. The accessors answer none or null
 * for any other kind, so a malformed reading shows up as absent rather than as a wrong value.
 * Dictionaries are ordered vectors of key and value pairs, not maps. Lookup, set and remove scan
 * them linearly and match only keys that are texts.
 */
#include "MacSim/SimValue.hpp"

#include <cmath>

namespace macsim {

// Each factory starts from a default value, which holds no kind at all, and then stores the one
// alternative it names.
SimValue SimValue::boolean(bool value) {
    SimValue result;
    result.storage = value;
    return result;
}

SimValue SimValue::integer(std::int64_t value) {
    SimValue result;
    result.storage = value;
    return result;
}

SimValue SimValue::real(double value) {
    SimValue result;
    result.storage = value;
    return result;
}

SimValue SimValue::text(std::string value) {
    SimValue result;
    result.storage = std::move(value);
    return result;
}

SimValue SimValue::array(Array items) {
    SimValue result;
    result.storage = std::move(items);
    return result;
}

// Each text key becomes a text value, in the given order. Duplicate keys are kept as separate
// entries, and lookup later finds the first of them.
SimValue SimValue::dictionary(std::initializer_list<std::pair<std::string, SimValue>> entries) {
    Dictionary dictionary;
    for (const auto& [key, value] : entries)
        dictionary.emplace_back(text(key), value);
    return rawDictionary(std::move(dictionary));
}

SimValue SimValue::rawDictionary(Dictionary entries) {
    SimValue result;
    result.storage = std::move(entries);
    return result;
}

SimValue SimValue::element(SimElement element) {
    SimValue result;
    result.storage = element;
    return result;
}

SimValue SimValue::axPoint(SimPoint point) {
    SimValue result;
    result.storage = AXPoint{point};
    return result;
}

SimValue SimValue::axSize(SimSize size) {
    SimValue result;
    result.storage = AXSize{size};
    return result;
}

// A default-constructed value holds no kind, so it is not a number.
bool SimValue::isNumber() const {
    return std::holds_alternative<bool>(storage) || std::holds_alternative<std::int64_t>(storage) ||
           std::holds_alternative<double>(storage);
}

std::optional<double> SimValue::number() const {
    if (const bool* flag = std::get_if<bool>(&storage))
        return *flag ? 1.0 : 0.0;
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&storage))
        return static_cast<double>(*whole);
    if (const double* real = std::get_if<double>(&storage))
        return *real;
    return std::nullopt;
}

std::optional<std::int64_t> SimValue::wholeNumber() const {
    if (const bool* flag = std::get_if<bool>(&storage))
        return *flag ? 1 : 0;
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&storage))
        return *whole;
    if (const double* real = std::get_if<double>(&storage)) {
        // 2^63 is exact in a double; the range check keeps the conversion defined.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -limit && *real < limit)
            return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

std::optional<SimElement> SimValue::elementValue() const {
    if (const SimElement* element = std::get_if<SimElement>(&storage))
        return *element;
    return std::nullopt;
}

std::optional<SimPoint> SimValue::axPointValue() const {
    if (const AXPoint* value = std::get_if<AXPoint>(&storage))
        return value->point;
    return std::nullopt;
}

std::optional<SimSize> SimValue::axSizeValue() const {
    if (const AXSize* value = std::get_if<AXSize>(&storage))
        return value->size;
    return std::nullopt;
}

// An empty dictionary passes, because no key fails the test. A value that is not a dictionary
// fails.
bool SimValue::hasTextKeys() const {
    const Dictionary* entries = dictionaryValue();
    if (!entries)
        return false;
    for (const auto& [key, value] : *entries) {
        if (!key.textValue())
            return false;
    }
    return true;
}

// Keys that are not texts are skipped. With duplicate text keys, the first one in order wins.
const SimValue* SimValue::lookup(std::string_view key) const {
    const Dictionary* entries = dictionaryValue();
    if (!entries)
        return nullptr;
    for (const auto& [candidate, value] : *entries) {
        const std::string* name = candidate.textValue();
        if (name && *name == key)
            return &value;
    }
    return nullptr;
}

// Setting a key on a value of any other kind discards that value and starts an empty dictionary.
// Only the first entry with a matching key is replaced. A new key is appended at the end, which
// keeps the order of insertion.
void SimValue::set(const std::string& key, SimValue value) {
    if (!isDictionary())
        storage = Dictionary{};
    auto& entries = std::get<Dictionary>(storage);
    for (auto& [candidate, existing] : entries) {
        const std::string* name = candidate.textValue();
        if (name && *name == key) {
            existing = std::move(value);
            return;
        }
    }
    entries.emplace_back(SimValue::text(key), std::move(value));
}

// Removes every entry under the key, duplicates included. A value that is not a dictionary is left
// as it is.
void SimValue::remove(std::string_view key) {
    Dictionary* entries = std::get_if<Dictionary>(&storage);
    if (!entries)
        return;
    std::erase_if(*entries, [key](const auto& entry) {
        const std::string* name = entry.first.textValue();
        return name && *name == key;
    });
}

} // namespace macsim
