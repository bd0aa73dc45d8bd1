#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Activity/EngineTiming.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// The global shortcut chosen in the settings.
enum class ShortcutChoice { optionShiftM, controlOptionM, controlOptionCommandM, none };

/// The appearance chosen in the settings. `auto_` stands for the case "auto", a C++ keyword.
enum class AppTheme { auto_, light, dark };

template <> struct EnumTraits<ShortcutChoice> {
    static constexpr std::array names{
        std::pair{ShortcutChoice::optionShiftM, std::string_view{"optionShiftM"}},
        std::pair{ShortcutChoice::controlOptionM, std::string_view{"controlOptionM"}},
        std::pair{ShortcutChoice::controlOptionCommandM, std::string_view{"controlOptionCommandM"}},
        std::pair{ShortcutChoice::none, std::string_view{"none"}}};
};

template <> struct EnumTraits<AppTheme> {
    static constexpr std::array names{std::pair{AppTheme::auto_, std::string_view{"auto"}},
                                      std::pair{AppTheme::light, std::string_view{"light"}},
                                      std::pair{AppTheme::dark, std::string_view{"dark"}}};
};

/// The text shown for a shortcut choice: "⌥⇧M", "⌃⌥M", "⌃⌥⌘M" or "None".
std::string_view symbols(ShortcutChoice choice);

/// The rating prompt's memory.
struct RatingState {
    bool answered = false;
    std::optional<std::int64_t> closedAtDays;

    /// Lenient decoding; on a wrong JSON type gives nothing and, when asked, says why.
    static std::optional<RatingState> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);
    nlohmann::json toJSON() const;

    bool operator==(const RatingState&) const = default;
};

/// Everything the application remembers between launches; the object of settings.json.
struct AppSettings {
    std::int64_t version = 1;
    bool enabled = true;
    bool cursorMovement = true;
    CursorExit cursorExit = CursorExit::click;
    std::int64_t idleThresholdMinutes = 2;
    bool startAtLogin = true;
    bool showMenuBarIcon = true;
    bool keepScreenOnWhileLocked = false;
    ShortcutChoice shortcut = ShortcutChoice::optionShiftM;
    std::int64_t autoOffHours = 0; // 0 = never
    std::optional<Date> autoOffUntil;
    std::optional<Date> autoOffStoppedAt;
    AppTheme theme = AppTheme::auto_;
    std::int64_t lidTimerHours = 0; // 0 = never
    std::int64_t lidBatteryFloor = 20;
    bool lidDimScreen = true;
    bool lidModeOn = false;
    std::optional<Date> lidEndsAt;
    bool lidWarningDismissed = false;
    bool shortcutOfferDismissed = false;
    bool firstRunDone = false;
    std::optional<Date> installedAt;
    double runSeconds = 0;
    std::int64_t useDays = 0;
    std::optional<std::string> lastUseDay; // "yyyy-mm-dd"
    RatingState rating;
    std::int64_t shortcutOfferShown = 0;

    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t defaultIdleThresholdMinutes = 2;
    static constexpr std::array<std::int64_t, 3> idleThresholdOptions{1, 2, 5};
    static constexpr std::array<std::int64_t, 4> autoOffOptions{0, 2, 4, 8};
    static constexpr std::array<std::int64_t, 5> lidTimerOptions{0, 1, 2, 4, 8};
    static constexpr std::int64_t defaultLidTimerHours = 0;
    static constexpr std::array<std::int64_t, 3> lidBatteryOptions{10, 20, 50};
    static constexpr std::int64_t defaultLidBatteryFloor = 20;

    /// Lenient decoding: a missing key or null keeps the default, unknown shortcut and theme texts
    /// fall back, any cursorExit that is no case gives click; a value of any other wrong JSON type
    /// (or a non-object) gives nothing and, when asked, says why. No range checks.
    static std::optional<AppSettings> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);
    /// Every field under its name; absent dates and day are left out, so no null is ever written.
    nlohmann::json toJSON() const;

    /// A copy with unsupported choices and impossible counters replaced by their defaults.
    AppSettings normalized() const;

    bool operator==(const AppSettings&) const = default;
};

/// What the engine needs of the settings: the override's idle threshold when there is one,
/// else the settings' minutes.
EngineSettings engineSettingsFrom(const AppSettings& settings, const EngineTiming& timing);

} // namespace quorvel
