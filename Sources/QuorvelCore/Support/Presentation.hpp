#pragma once

#include <optional>
#include <string>

#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

struct AppSettings;

/// What the owner is shown for one engine snapshot: a look (the orb's colours and the icon), a title,
/// one line under it and at most one callout that explains a problem and names the fix. English only.
class Presentation {
public:
    enum class Look { active, paused, locked, stopped };

    /// The one fix a callout's surface offers.
    enum class Action {
        /// Ask for access and open the system's Accessibility settings.
        openSettings,
        /// Have the engine check again at once.
        checkAgain,
    };

    struct Callout {
        /// True: the application cannot do its job; false: a caution while it goes on.
        bool critical = false;
        std::string title;
        std::string text;
        /// Without one the surface offers a restart and the log.
        std::optional<Action> action;

        bool operator==(const Callout&) const = default;
    };

    /// `activeUntil` is when the auto turn-off will pause the application, `stoppedByTimerAt` when it
    /// did. The settings do not change the result; times of day are written in the calendar's short
    /// time style and zone.
    Presentation(const EngineSnapshot& snapshot, const AppSettings& settings, std::optional<Date> activeUntil,
                 std::optional<Date> stoppedByTimerAt, const Calendar& calendar = Calendar::current());

    Look look() const { return lookValue; }
    const std::string& title() const { return titleText; }
    /// May hold a line feed.
    const std::string& line() const { return lineText; }
    const std::optional<Callout>& callout() const { return calloutValue; }
    bool screenStaysAwake() const { return lookValue == Look::active; }

    /// The status icon's image name: "menubar-on", "menubar-paused" or "menubar-problem".
    static std::string iconName(const EngineSnapshot& snapshot);
    /// The status item's tooltip, such as "Quorvel — Active".
    static std::string tooltip(const EngineSnapshot& snapshot);
    /// The running time as a clock: "1:15" below an hour, "1:02:05" from an hour on, "0:00" without a
    /// start.
    static std::string elapsed(std::optional<Date> since, Date now);
    /// The running time as a sentence for the screen reader; empty without a start.
    static std::string spoken(std::optional<Date> since, Date now);

    bool operator==(const Presentation&) const = default;

private:
    Look lookValue = Look::active;
    std::string titleText;
    std::string lineText;
    std::optional<Callout> calloutValue;
};

} // namespace quorvel
