/*
 * Reads and writes the settings object as JSON. `FieldReader` reads one key at a time. An absent
 * or null key leaves the field's default, and a wrong JSON type stops reading with a described
 * failure. `fromJSON` chains these reads with `&&`, so the first failure ends decoding and its
 * message is what the caller sees. `toJSON` writes every field, leaving out absent or non-finite
 * dates and writing whole doubles as integers. `normalized` and `engineSettingsFrom` then turn
 * read values into usable ones.
 */
#include "QuorvelCore/Support/AppSettings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

using nlohmann::json;

// The value under `key`, or nothing when the key is missing or holds null: both keep the default.
const json* present(const json& object, const char* key) {
    auto it = object.find(key);
    // Null is handled exactly like a missing key, so neither can fail a read.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A JSON number that a 64-bit integer holds exactly; 2.0 and 1e2 count, 2.5 and 1e19 do not.
std::optional<std::int64_t> exactInteger(const json& value) {
    // Checked before the signed test because nlohmann's `is_number_integer` is also true for
    // unsigned values. Without this order, a value above the int64 maximum would be read through
    // `get<int64_t>` without the range check.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The lower bound -2^63 is exactly an int64, but 2^63 is one past the maximum, hence the
        // strict `<`. Example: 1e19 exceeds 2^63 (about 9.22e18) and 2.5 fails the `trunc` test,
        // so both give none.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Whole numbers are written without a fraction, as the settings file has always held them
// (a date read as 0 writes 0).
json number(double value) {
    // NaN fails the equality with its own `trunc`, and infinities fail the bounds, so both fall
    // through as doubles. Example: 3.0 is written as 3 and 3.5 stays 3.5.
    if (value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63)
        return static_cast<std::int64_t>(value);
    return value;
}

// Reads the fields of one JSON object; the first wrong type stops it and is described.
class FieldReader {
public:
    // Keeps a reference to the object, which must outlive the reader. With a null `failure`, reads
    // still fail but nothing is described.
    FieldReader(const json& object, std::string* failure) : object(object), failure(failure) {}

    // Returns true for an absent key so the chain goes on; false only on a wrong type.
    bool boolean(const char* key, bool& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        if (!value->is_boolean())
            return fail(key, "is not true or false");
        field = value->get<bool>();
        return true;
    }

    bool integer(const char* key, std::int64_t& field) {
        // Seeded with the current value, so an absent key leaves the default in place after the
        // copy back.
        std::optional<std::int64_t> read = field;
        if (!optionalInteger(key, read))
            return false;
        field = *read;
        return true;
    }

    bool optionalInteger(const char* key, std::optional<std::int64_t>& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        // Tested before `exactInteger` so that text and fractions get different messages. Example:
        // 2.5 gives "is not a whole number that fits 64 bits".
        if (!value->is_number())
            return fail(key, "is not a number");
        auto read = exactInteger(*value);
        if (!read)
            return fail(key, "is not a whole number that fits 64 bits");
        field = read;
        return true;
    }

    bool real(const char* key, double& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        if (!value->is_number())
            return fail(key, "is not a number");
        // Any JSON number is accepted here; integers are converted to double.
        field = value->get<double>();
        return true;
    }

    bool date(const char* key, std::optional<Date>& field) {
        double seconds = 0;
        // Presence is tested first so that an absent key leaves the date empty instead of setting
        // `Date{0}`.
        if (!present(object, key))
            return true;
        if (!real(key, seconds))
            return false;
        field = Date{seconds};
        return true;
    }

    bool text(const char* key, std::optional<std::string>& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        if (!value->is_string())
            return fail(key, "is not text");
        field = value->get<std::string>();
        return true;
    }

    // A text that is no case name keeps the default; anything but text is damage.
    template <class E> bool choice(const char* key, E& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        if (!value->is_string())
            return fail(key, "is not text");
        // Unknown text is silently ignored and the field keeps its prior value; only a non-string
        // fails.
        if (auto read = fromText<E>(value->get_ref<const std::string&>()))
            field = *read;
        return true;
    }

    bool rating(const char* key, RatingState& field) {
        const json* value = present(object, key);
        if (!value)
            return true;
        // Passes the same `failure` pointer, so a wrong type inside "rating" is described by the
        // nested reader.
        auto read = RatingState::fromJSON(*value, failure);
        if (!read)
            return false;
        field = *read;
        return true;
    }

    // How the owner takes the cursor back is never worth losing the settings over.
    void cursorExit(const char* key, CursorExit& field) {
        // Never fails: a non-string is ignored, and a string that is no case gives click, not the
        // field's prior value.
        const json* value = present(object, key);
        if (value && value->is_string())
            field = fromText<CursorExit>(value->get_ref<const std::string&>()).value_or(CursorExit::click);
    }

private:
    // Always returns false, so callers can write `return fail(...)`. The message reads: The value
    // for “key” problem.
    bool fail(const char* key, const char* problem) {
        if (failure)
            *failure = std::string("The value for \u201C") + key + "\u201D " + problem + ".";
        return false;
    }

    const json& object;
    std::string* failure;
};

template <std::size_t N> bool contains(const std::array<std::int64_t, N>& options, std::int64_t value) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

// Nothing is written for an empty or non-finite date.
void putDate(json& object, const char* key, const std::optional<Date>& date) {
    // A non-finite date would be written as null; leaving it out reads back as absent.
    if (date && std::isfinite(date->secondsSinceReference))
        object[key] = number(date->secondsSinceReference);
}

} // namespace

std::string_view symbols(ShortcutChoice choice) {
    switch (choice) {
    case ShortcutChoice::optionShiftM:
        return "\u2325\u21E7M";
    case ShortcutChoice::controlOptionM:
        return "\u2303\u2325M";
    case ShortcutChoice::controlOptionCommandM:
        return "\u2303\u2325\u2318M";
    case ShortcutChoice::none:
        return "None";
    }
    // Reached only for a value outside the four cases; it gives an empty view.
    return {};
}

std::optional<RatingState> RatingState::fromJSON(const json& value, std::string* failure) {
    if (!value.is_object()) {
        if (failure)
            *failure = "The value for \u201Crating\u201D is not an object.";
        return std::nullopt;
    }
    RatingState state;
    FieldReader read(value, failure);
    // Each read keeps the default when its key is absent; the first wrong type stops decoding.
    if (!read.boolean("answered", state.answered) ||
        !read.optionalInteger("closedAtDays", state.closedAtDays))
        return std::nullopt;
    return state;
}

nlohmann::json RatingState::toJSON() const {
    json object = json::object();
    object["answered"] = answered;
    // An empty `closedAtDays` is left out rather than written as null, and reads back as absent.
    if (closedAtDays)
        object["closedAtDays"] = *closedAtDays;
    return object;
}

std::optional<AppSettings> AppSettings::fromJSON(const json& value, std::string* failure) {
    if (!value.is_object()) {
        if (failure)
            *failure = "The settings are not a JSON object.";
        return std::nullopt;
    }
    AppSettings s;
    FieldReader read(value, failure);
    // Read outside the chain because it cannot fail; its result is kept even if a later key fails.
    read.cursorExit("cursorExit", s.cursorExit);
    // The order of this chain decides which of several wrong keys is reported, namely the first
    // one listed. Keys not listed are ignored, and `version` is read but not compared with
    // `currentVersion`.
    bool ok =
        read.integer("version", s.version) && read.boolean("enabled", s.enabled) &&
        read.boolean("cursorMovement", s.cursorMovement) &&
        read.integer("idleThresholdMinutes", s.idleThresholdMinutes) &&
        read.boolean("startAtLogin", s.startAtLogin) && read.boolean("showMenuBarIcon", s.showMenuBarIcon) &&
        read.boolean("keepScreenOnWhileLocked", s.keepScreenOnWhileLocked) &&
        read.choice("shortcut", s.shortcut) && read.integer("autoOffHours", s.autoOffHours) &&
        read.date("autoOffUntil", s.autoOffUntil) && read.date("autoOffStoppedAt", s.autoOffStoppedAt) &&
        read.choice("theme", s.theme) && read.integer("lidTimerHours", s.lidTimerHours) &&
        read.integer("lidBatteryFloor", s.lidBatteryFloor) && read.boolean("lidDimScreen", s.lidDimScreen) &&
        read.boolean("lidModeOn", s.lidModeOn) && read.date("lidEndsAt", s.lidEndsAt) &&
        read.boolean("lidWarningDismissed", s.lidWarningDismissed) &&
        read.boolean("shortcutOfferDismissed", s.shortcutOfferDismissed) &&
        read.boolean("firstRunDone", s.firstRunDone) && read.date("installedAt", s.installedAt) &&
        read.real("runSeconds", s.runSeconds) && read.integer("useDays", s.useDays) &&
        read.text("lastUseDay", s.lastUseDay) && read.rating("rating", s.rating) &&
        read.integer("shortcutOfferShown", s.shortcutOfferShown);
    // One wrong field discards the whole object; no partly read settings are returned.
    if (!ok)
        return std::nullopt;
    return s;
}

nlohmann::json AppSettings::toJSON() const {
    json object = json::object();
    object["version"] = version;
    object["enabled"] = enabled;
    object["cursorMovement"] = cursorMovement;
    // Enums are written as their case texts, which `choice` and `cursorExit` read back.
    object["cursorExit"] = toText(cursorExit);
    object["idleThresholdMinutes"] = idleThresholdMinutes;
    object["startAtLogin"] = startAtLogin;
    object["showMenuBarIcon"] = showMenuBarIcon;
    object["keepScreenOnWhileLocked"] = keepScreenOnWhileLocked;
    object["shortcut"] = toText(shortcut);
    object["autoOffHours"] = autoOffHours;
    putDate(object, "autoOffUntil", autoOffUntil);
    putDate(object, "autoOffStoppedAt", autoOffStoppedAt);
    object["theme"] = toText(theme);
    object["lidTimerHours"] = lidTimerHours;
    object["lidBatteryFloor"] = lidBatteryFloor;
    object["lidDimScreen"] = lidDimScreen;
    object["lidModeOn"] = lidModeOn;
    putDate(object, "lidEndsAt", lidEndsAt);
    object["lidWarningDismissed"] = lidWarningDismissed;
    object["shortcutOfferDismissed"] = shortcutOfferDismissed;
    object["firstRunDone"] = firstRunDone;
    putDate(object, "installedAt", installedAt);
    // Only a run time gone non-finite in memory is left out; it reads back as 0.
    if (std::isfinite(runSeconds))
        object["runSeconds"] = number(runSeconds);
    object["useDays"] = useDays;
    // An empty day is left out and reads back as absent.
    if (lastUseDay)
        object["lastUseDay"] = *lastUseDay;
    object["rating"] = rating.toJSON();
    object["shortcutOfferShown"] = shortcutOfferShown;
    return object;
}

AppSettings AppSettings::normalized() const {
    AppSettings copy = *this;
    // Each count outside its option list falls back to its default. Example: idleThresholdMinutes
    // 3 becomes 2.
    if (!contains(idleThresholdOptions, copy.idleThresholdMinutes))
        copy.idleThresholdMinutes = defaultIdleThresholdMinutes;
    if (!contains(lidTimerOptions, copy.lidTimerHours))
        copy.lidTimerHours = defaultLidTimerHours;
    if (!contains(lidBatteryOptions, copy.lidBatteryFloor))
        copy.lidBatteryFloor = defaultLidBatteryFloor;
    // An unsupported auto-off value becomes 0 rather than a named default, and the check just
    // below then clears `autoOffUntil`.
    if (!contains(autoOffOptions, copy.autoOffHours))
        copy.autoOffHours = 0;
    if (copy.autoOffHours == 0)
        copy.autoOffUntil.reset();
    // Catches NaN, infinities and negatives. Example: -5 becomes 0.
    if (!std::isfinite(copy.runSeconds) || copy.runSeconds < 0)
        copy.runSeconds = 0;
    if (copy.useDays < 0)
        copy.useDays = 0;
    return copy;
}

EngineSettings engineSettingsFrom(const AppSettings& settings, const EngineTiming& timing) {
    EngineSettings engine;
    engine.enabled = settings.enabled;
    engine.cursorMovement = settings.cursorMovement;
    engine.keepScreenOnWhileLocked = settings.keepScreenOnWhileLocked;
    engine.cursorExit = settings.cursorExit;
    if (timing.idleThresholdOverride) {
        engine.idleThreshold = *timing.idleThresholdOverride;
    } else {
        // Whole-number minutes; a hand-edited count too large to multiply saturates instead.
        std::int64_t seconds = 0;
        // Example: 2 minutes gives 120 seconds. A hand-edited 2^62 overflows and saturates to the
        // int64 maximum, and a negative overflow saturates to the minimum.
        if (__builtin_mul_overflow(settings.idleThresholdMinutes, std::int64_t{60}, &seconds))
            seconds = settings.idleThresholdMinutes < 0 ? std::numeric_limits<std::int64_t>::min()
                                                        : std::numeric_limits<std::int64_t>::max();
        // Values this large are rounded when converted to double.
        engine.idleThreshold = static_cast<double>(seconds);
    }
    return engine;
}

} // namespace quorvel
