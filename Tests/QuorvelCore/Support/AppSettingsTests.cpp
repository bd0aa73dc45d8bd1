/*
 * Checks the JSON round trip of the settings, plus the normalisation and engine conversion built
 * on top of it. Decoding is lenient: missing keys, null values and unknown keys all leave the
 * defaults in place, and unknown choice texts fall back. A wrong JSON type, or a number that is
 * not an exact integer where one is needed, rejects the whole object and fills the failure text.
 * Encoding writes keys in sorted order and leaves out absent optionals and non-finite numbers, and
 * it writes whole-number doubles as integers so that values read back exactly. normalized() resets
 * unsupported values, and engineSettingsFrom turns minutes into seconds, saturating on overflow.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuorvelCore/Support/AppSettings.hpp"

namespace {

using nlohmann::json;
using quorvel::AppSettings;
using quorvel::AppTheme;
using quorvel::CursorExit;
using quorvel::Date;
using quorvel::EngineTiming;
using quorvel::ShortcutChoice;

// Starts from defaults and applies one change, so each expected value differs from AppSettings()
// only in what the lambda sets.
AppSettings with(const std::function<void(AppSettings&)>& change) {
    AppSettings settings;
    change(settings);
    return settings;
}

// json::parse throws on malformed text, so every text given here must be valid JSON; only the
// settings decoding is allowed to fail.
std::optional<AppSettings> decode(const std::string& text) {
    return AppSettings::fromJSON(json::parse(text));
}

// An nlohmann::json object keeps its keys in a sorted map, so this returns them in sorted order.
// Comparing the result to allKeys therefore checks both which keys are present and their order.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// All 27 top-level keys in alphabetical order. An encoding of settings with every optional present
// must produce exactly this list.
const std::vector<std::string> allKeys{"autoOffHours",
                                       "autoOffStoppedAt",
                                       "autoOffUntil",
                                       "cursorExit",
                                       "cursorMovement",
                                       "enabled",
                                       "firstRunDone",
                                       "idleThresholdMinutes",
                                       "installedAt",
                                       "keepScreenOnWhileLocked",
                                       "lastUseDay",
                                       "lidBatteryFloor",
                                       "lidDimScreen",
                                       "lidEndsAt",
                                       "lidModeOn",
                                       "lidTimerHours",
                                       "lidWarningDismissed",
                                       "rating",
                                       "runSeconds",
                                       "shortcut",
                                       "shortcutOfferDismissed",
                                       "shortcutOfferShown",
                                       "showMenuBarIcon",
                                       "startAtLogin",
                                       "theme",
                                       "useDays",
                                       "version"};

TEST(AppSettings, DecodesLenientlyAndCountsWrongTypesAsDamage) {
    // Builds {"k":null,...} for every key. A size above 1 means an entry has already been written
    // after "{", so the next one needs a leading comma.
    std::string allNull = "{";
    for (const auto& key : allKeys)
        allNull += (allNull.size() > 1 ? ",\"" : "\"") + key + "\":null";
    allNull += "}";

    struct Case {
        std::string text;
        // An empty optional marks a case where the whole decode must fail.
        std::optional<AppSettings> expected; // nothing = damaged
    };
    const AppSettings defaults;
    // The groups cover defaults on missing or null keys, rejected types, exact integers, the
    // forgiving cursor exit, choice texts, and values taken as written without range checks.
    const Case cases[] = {
        {"{}", defaults},
        {allNull, defaults},
        {R"({"rating":{"answered":null,"closedAtDays":null}})", defaults},
        {R"({"rating":{}})", defaults},
        {R"({"noSuchKey":[1,2]})", defaults},
        // Wrong JSON types spoil the whole file.
        {R"({"idleThresholdMinutes":"2"})", std::nullopt},
        {R"({"idleThresholdMinutes":2.5})", std::nullopt},
        {R"({"shortcut":1})", std::nullopt},
        {R"({"theme":false})", std::nullopt},
        {R"({"rating":true})", std::nullopt},
        {R"({"rating":{"answered":"yes"}})", std::nullopt},
        {R"({"rating":{"closedAtDays":1.5}})", std::nullopt},
        {R"({"enabled":1})", std::nullopt},
        {R"({"runSeconds":"1"})", std::nullopt},
        {R"({"installedAt":"2020-01-01"})", std::nullopt},
        {R"({"lastUseDay":20250305})", std::nullopt},
        {"[]", std::nullopt},
        {"2", std::nullopt},
        // An integer must hold the number exactly.
        {R"({"useDays":9223372036854775807})", with([](auto& s) { s.useDays = INT64_MAX; })},
        {R"({"useDays":9223372036854775808})", std::nullopt},
        {R"({"useDays":1e19})", std::nullopt},
        {R"({"idleThresholdMinutes":5.0})", with([](auto& s) { s.idleThresholdMinutes = 5; })},
        // The cursor exit never spoils anything.
        {R"({"cursorExit":5})", defaults},
        {R"({"cursorExit":{"a":1}})", defaults},
        {R"({"cursorExit":"Move"})", defaults},
        {R"({"cursorExit":"move"})", with([](auto& s) { s.cursorExit = CursorExit::move; })},
        // Unknown choice texts fall back; exact ones are taken.
        {R"({"shortcut":"OptionShiftM","theme":"purple"})", defaults},
        {R"({"shortcut":"none","theme":"dark"})", with([](auto& s) {
             s.shortcut = ShortcutChoice::none;
             s.theme = AppTheme::dark;
         })},
        // No range checks while decoding.
        {R"({"idleThresholdMinutes":3,"useDays":-1})", with([](auto& s) {
             s.idleThresholdMinutes = 3;
             s.useDays = -1;
         })},
    };
    // Each case also asks for the failure text, so both the outcome and the message are checked.
    for (const auto& c : cases) {
        std::string failure;
        auto decoded = AppSettings::fromJSON(json::parse(c.text), &failure);
        EXPECT_EQ(decoded, c.expected) << c.text;
        // A failure text is written exactly when decoding fails, so an empty text and a present
        // value always go together.
        EXPECT_EQ(failure.empty(), decoded.has_value()) << c.text << ": " << failure;
    }
}

// Every key in allKeys appears in this text with a concrete value. Dates are Dates built from
// seconds, and one of them is negative.
TEST(AppSettings, DecodesEveryFieldAndEncodesItBack) {
    const char* text = R"({
        "autoOffHours": 4, "autoOffStoppedAt": -12.5, "autoOffUntil": 762000000.25,
        "cursorExit": "move", "cursorMovement": false, "enabled": false, "firstRunDone": true,
        "idleThresholdMinutes": 5, "installedAt": 0, "keepScreenOnWhileLocked": true,
        "lastUseDay": "2025-03-05", "lidBatteryFloor": 50, "lidDimScreen": false, "lidEndsAt": 1e12,
        "lidModeOn": true, "lidTimerHours": 8, "lidWarningDismissed": true,
        "rating": {"answered": true, "closedAtDays": 3}, "runSeconds": 36000.5,
        "shortcut": "controlOptionCommandM", "shortcutOfferDismissed": true, "shortcutOfferShown": 2,
        "showMenuBarIcon": false, "startAtLogin": false, "theme": "light", "useDays": 9, "version": 7})";
    AppSettings expected = with([](AppSettings& s) {
        s.version = 7;
        s.enabled = false;
        s.cursorMovement = false;
        s.cursorExit = CursorExit::move;
        s.idleThresholdMinutes = 5;
        s.startAtLogin = false;
        s.showMenuBarIcon = false;
        s.keepScreenOnWhileLocked = true;
        s.shortcut = ShortcutChoice::controlOptionCommandM;
        s.autoOffHours = 4;
        s.autoOffUntil = Date{762000000.25};
        s.autoOffStoppedAt = Date{-12.5};
        s.theme = AppTheme::light;
        s.lidTimerHours = 8;
        s.lidBatteryFloor = 50;
        s.lidDimScreen = false;
        s.lidModeOn = true;
        s.lidEndsAt = Date{1e12};
        s.lidWarningDismissed = true;
        s.shortcutOfferDismissed = true;
        s.firstRunDone = true;
        s.installedAt = Date{0};
        s.runSeconds = 36000.5;
        s.useDays = 9;
        s.lastUseDay = "2025-03-05";
        s.rating = {true, 3};
        s.shortcutOfferShown = 2;
    });
    // Stops here on a mismatch, because the encoding checks below start from expected.
    ASSERT_EQ(decode(text), expected);

    json encoded = expected.toJSON();
    // With every optional present, the encoding has exactly the 27 keys, in order, and rating
    // writes both of its fields.
    EXPECT_EQ(keysOf(encoded), allKeys);
    EXPECT_EQ(keysOf(encoded["rating"]), (std::vector<std::string>{"answered", "closedAtDays"}));
    // Re-parsing the pretty-printed text (indent 2) must give back the same settings.
    EXPECT_EQ(AppSettings::fromJSON(json::parse(encoded.dump(2))), expected);
    // A whole-number date is written as an integer: a date read as 0 writes 0.
    EXPECT_EQ(encoded["installedAt"].dump(), "0");
    // 1e12 is whole, so it is written as plain integer digits instead of in exponent form.
    EXPECT_EQ(encoded["lidEndsAt"].dump(), "1000000000000");
}

TEST(AppSettings, EncodingTheDefaultsWritesEveryPresentKeySortedAndNoNull) {
    // The defaults have no dates and no lastUseDay, so those five keys are left out, leaving 22.
    // Rating writes only answered because closedAtDays is absent.
    json encoded = AppSettings().toJSON();
    std::vector<std::string> expected;
    for (const auto& key : allKeys) {
        if (key != "autoOffUntil" && key != "autoOffStoppedAt" && key != "lidEndsAt" &&
            key != "installedAt" && key != "lastUseDay")
            expected.push_back(key);
    }
    EXPECT_EQ(keysOf(encoded), expected);
    EXPECT_EQ(expected.size(), 22u);
    EXPECT_EQ(encoded["rating"], json::parse(R"({"answered":false})"));
    EXPECT_EQ(encoded.dump().find("null"), std::string::npos);
    // The default run time of 0.0 is written as the integer "0".
    EXPECT_EQ(encoded["runSeconds"].dump(), "0");
    // The trimmed encoding must still decode back to the defaults.
    EXPECT_EQ(AppSettings::fromJSON(encoded), AppSettings());
}

TEST(AppSettings, FractionalDatesAndRunTimeRoundTripExactly) {
    // The values include fractions, a tiny value, values with many significant digits, a value
    // above the 64-bit integer range and the largest finite double. Each must survive encode, dump
    // and parse unchanged, including negated values through installedAt.
    const double values[] = {
        0.1, -1.5, 1e-7, 762123456.7890123, 123456789.12345679, 9.5e18, 1.7976931348623157e308};
    for (double value : values) {
        AppSettings settings = with([&](AppSettings& s) {
            s.autoOffUntil = Date{value};
            s.installedAt = Date{-value};
            s.runSeconds = value;
        });
        auto decoded = AppSettings::fromJSON(json::parse(settings.toJSON().dump(2)));
        ASSERT_TRUE(decoded) << value;
        EXPECT_EQ(decoded->autoOffUntil->secondsSinceReference, value);
        EXPECT_EQ(decoded->installedAt->secondsSinceReference, -value);
        EXPECT_EQ(decoded->runSeconds, value);
    }
}

// Infinity and NaN have no JSON form, so their keys are dropped instead of being written as null.
TEST(AppSettings, NonFiniteNumbersInMemoryAreLeftOutRatherThanWrittenAsNull) {
    AppSettings settings = with([](AppSettings& s) {
        s.lidEndsAt = Date{std::numeric_limits<double>::infinity()};
        s.runSeconds = std::numeric_limits<double>::quiet_NaN();
    });
    json encoded = settings.toJSON();
    EXPECT_FALSE(encoded.contains("lidEndsAt"));
    EXPECT_FALSE(encoded.contains("runSeconds"));
    EXPECT_EQ(encoded.dump().find("null"), std::string::npos);
}

// Resets unsupported values to their defaults. An idle threshold of 3, a lid timer of 3 and a
// battery floor of 30 all revert. The auto-off deadline survives only alongside a supported hour
// count: with 4 hours it stays, while 3 hours resets both the hours and the deadline. Negative or
// infinite run time and negative day counts revert too. Fields that have no rule, such as a
// shortcutOfferShown of -1, a version of 9 and the stop date, are kept as they are.
TEST(AppSettings, NormalizesUnsupportedChoicesAndImpossibleCounters) {
    struct Case {
        const char* name;
        AppSettings input;
        AppSettings expected;
    };
    const Date deadline{1000};
    const Case cases[] = {
        {"defaults stay", AppSettings(), AppSettings()},
        {"idle minutes 3", with([](auto& s) { s.idleThresholdMinutes = 3; }), AppSettings()},
        {"lid timer 3", with([](auto& s) { s.lidTimerHours = 3; }), AppSettings()},
        {"battery floor 30", with([](auto& s) { s.lidBatteryFloor = 30; }), AppSettings()},
        {"4 hours keep the deadline", with([&](auto& s) {
             s.autoOffHours = 4;
             s.autoOffUntil = deadline;
         }),
         with([&](auto& s) {
             s.autoOffHours = 4;
             s.autoOffUntil = deadline;
         })},
        {"3 hours drop the deadline", with([&](auto& s) {
             s.autoOffHours = 3;
             s.autoOffUntil = deadline;
         }),
         AppSettings()},
        {"0 hours drop the deadline", with([&](auto& s) { s.autoOffUntil = deadline; }), AppSettings()},
        {"negative run time", with([](auto& s) { s.runSeconds = -5; }), AppSettings()},
        {"infinite run time", with([](auto& s) { s.runSeconds = std::numeric_limits<double>::infinity(); }),
         AppSettings()},
        {"negative days", with([](auto& s) { s.useDays = -1; }), AppSettings()},
        {"untouched fields", with([&](auto& s) {
             s.shortcutOfferShown = -1;
             s.version = 9;
             s.autoOffStoppedAt = deadline;
         }),
         with([&](auto& s) {
             s.shortcutOfferShown = -1;
             s.version = 9;
             s.autoOffStoppedAt = deadline;
         })},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.input.normalized(), c.expected) << c.name;
}

// Without an override, the idle threshold is minutes × 60: 5 minutes gives 300 s. The test-timing
// override supplies its own 30 instead. The other fields are copied across unchanged.
TEST(AppSettings, EngineSettingsTakeTheOverrideOrTheMinutes) {
    AppSettings settings = with([](AppSettings& s) {
        s.enabled = false;
        s.cursorMovement = false;
        s.keepScreenOnWhileLocked = true;
        s.cursorExit = CursorExit::move;
        s.idleThresholdMinutes = 5;
    });
    auto fromMinutes = quorvel::engineSettingsFrom(settings, EngineTiming());
    EXPECT_EQ(fromMinutes, (quorvel::EngineSettings{false, false, 300, true, CursorExit::move}));
    EXPECT_EQ(quorvel::engineSettingsFrom(settings, EngineTiming::forTest(30, 60)).idleThreshold, 30);

    // Minutes from a hand-edited file that no 64-bit count of seconds holds saturate.
    settings.idleThresholdMinutes = INT64_MAX / 2;
    // INT64_MAX/2 minutes × 60 exceeds any int64 count of seconds, so the value clamps to
    // INT64_MAX as a double. INT64_MIN likewise clamps to the lowest int64.
    EXPECT_EQ(quorvel::engineSettingsFrom(settings, EngineTiming()).idleThreshold, 9223372036854775807.0);
    settings.idleThresholdMinutes = INT64_MIN;
    EXPECT_EQ(quorvel::engineSettingsFrom(settings, EngineTiming()).idleThreshold, -9223372036854775808.0);
}

// Choice texts convert both ways, allCases lists the shortcut choices in this fixed order, and
// symbols gives each shortcut's label. The none choice uses the word "None" rather than symbols.
TEST(AppSettings, ChoicesHaveTheirTextsAndSymbols) {
    EXPECT_EQ(quorvel::toText(AppTheme::auto_), "auto");
    EXPECT_EQ(quorvel::fromText<AppTheme>("auto"), AppTheme::auto_);
    EXPECT_EQ(quorvel::allCases<ShortcutChoice>(),
              (std::array{ShortcutChoice::optionShiftM, ShortcutChoice::controlOptionM,
                          ShortcutChoice::controlOptionCommandM, ShortcutChoice::none}));
    EXPECT_EQ(quorvel::symbols(ShortcutChoice::optionShiftM), "\u2325\u21E7M");
    EXPECT_EQ(quorvel::symbols(ShortcutChoice::controlOptionCommandM), "\u2303\u2325\u2318M");
    EXPECT_EQ(quorvel::symbols(ShortcutChoice::none), "None");
}

} // namespace
