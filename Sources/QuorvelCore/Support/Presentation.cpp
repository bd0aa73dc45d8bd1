/*
 * Maps an engine snapshot to what the owner sees. rowOf reduces the snapshot to one row by first
 * match. The constructor, iconName and tooltip each switch on that row, so they agree on which
 * case applies. The constructor fills in the look, title, line and callout. elapsed and spoken
 * format a running time that is clamped at zero.
 */
#include "QuorvelCore/Support/Presentation.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "QuorvelCore/Support/Numeric.hpp"
#include "QuorvelCore/Support/ProductName.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"

namespace quorvel {

namespace {

// The rows of the first-match table that the look and the status icon share. Paused wins over a
// failed keep-awake request, and a problem of a locked screen is shown as locked.
enum class Row { paused, stopped, locked, accessibilityMissing, unconfirmed, active };

// The order of the checks decides ties: a paused engine whose keep-awake request failed still
// counts as paused.
Row rowOf(const EngineSnapshot& snapshot) {
    if (snapshot.state == EngineState::paused)
        return Row::paused;
    if (snapshot.keepAwakeFailed || snapshot.state == EngineState::stopped)
        return Row::stopped;
    if (snapshot.state == EngineState::locked ||
        (snapshot.state == EngineState::problem && snapshot.problem == ProblemReason::screenLocked))
        return Row::locked;
    // Any problem reason other than screenLocked and accessibilityMissing counts as unconfirmed.
    if (snapshot.state == EngineState::problem)
        return snapshot.problem == ProblemReason::accessibilityMissing ? Row::accessibilityMissing
                                                                       : Row::unconfirmed;
    return Row::active;
}

// Without an end time the title is plain "Active"; otherwise the end time is appended in the
// calendar's short time style.
std::string activeTitle(std::optional<Date> activeUntil, const Calendar& calendar) {
    if (!activeUntil)
        return "Active";
    return "Active until " + calendar.shortTime(*activeUntil);
}

const char* const canSleepLine = "Screen can sleep, status may change.";
const char* const staysAwakeLine = "Screen stays awake, status may change.";
const char* const unconfirmedTitle = "Movement couldn\u2019t be confirmed";

// Fractions are truncated. A now before since gives 0, and NaN also gives 0 through
// saturatingInt64.
std::int64_t wholeSecondsBetween(Date since, Date now) {
    return std::max<std::int64_t>(saturatingInt64(now.secondsSince(since)), 0);
}

// Plural unless exactly one: (1, "hour") gives "1 hour", (0, "second") gives "0 seconds".
std::string counted(std::int64_t number, const char* unit) {
    return std::to_string(number) + " " + unit + (number == 1 ? "" : "s");
}

} // namespace

Presentation::Presentation(const EngineSnapshot& snapshot, const AppSettings& /*settings*/,
                           std::optional<Date> activeUntil, std::optional<Date> stoppedByTimerAt,
                           const Calendar& calendar) {
    const std::string name{productDisplayName};
    switch (rowOf(snapshot)) {
    case Row::paused:
        lookValue = Look::paused;
        titleText = "Paused";
        // A pause caused by the timer names the time it happened; any other pause gets the
        // can-sleep line.
        lineText = stoppedByTimerAt
                       ? "Turned off at " + calendar.shortTime(*stoppedByTimerAt) + " by the timer."
                       : canSleepLine;
        break;
    case Row::stopped:
        lookValue = Look::stopped;
        titleText = "Stopped";
        lineText = canSleepLine;
        // Critical, and it offers opening settings only when the reason is missing accessibility;
        // otherwise it has no action.
        calloutValue = Callout{
            .critical = true,
            .title = "Couldn\u2019t keep your Mac awake",
            .text = "Something went wrong. Restart " + name + ", or see the log for details.",
            .action = snapshot.problem == ProblemReason::accessibilityMissing
                          ? std::optional(Action::openSettings)
                          : std::nullopt,
        };
        break;
    case Row::locked:
        lookValue = Look::locked;
        titleText = "Screen locked";
        lineText = "Paused until you unlock.\nYour status may change.";
        break;
    // The screen is still kept awake, so the look stays active; the callout is only a caution.
    case Row::accessibilityMissing:
        lookValue = Look::active;
        titleText = activeTitle(activeUntil, calendar);
        lineText = staysAwakeLine;
        calloutValue = Callout{
            .critical = false,
            .title = unconfirmedTitle,
            .text = name + " needs \u201C" + SystemNames::accessibility() + "\u201D to move the cursor.",
            .action = Action::openSettings,
        };
        break;
    case Row::unconfirmed:
        lookValue = Look::active;
        titleText = activeTitle(activeUntil, calendar);
        lineText = staysAwakeLine;
        calloutValue = Callout{
            .critical = false,
            .title = unconfirmedTitle,
            .text = "macOS didn\u2019t register the movement. Another app may be blocking input.",
            .action = Action::checkAgain,
        };
        break;
    case Row::active:
        lookValue = Look::active;
        titleText = activeTitle(activeUntil, calendar);
        lineText = "Screen stays awake, you don\u2019t go idle.";
        break;
    }
}

std::string Presentation::iconName(const EngineSnapshot& snapshot) {
    switch (rowOf(snapshot)) {
    case Row::paused:
    case Row::locked:
        return "menubar-paused";
    case Row::stopped:
    case Row::accessibilityMissing:
    case Row::unconfirmed:
        return "menubar-problem";
    case Row::active:
        return "menubar-on";
    }
    // Reached only by a Row value outside the listed cases.
    return "menubar-problem";
}

std::string Presentation::tooltip(const EngineSnapshot& snapshot) {
    const char* words = "Needs attention";
    switch (rowOf(snapshot)) {
    case Row::paused:
        words = "Paused";
        break;
    case Row::locked:
        words = "Screen locked";
        break;
    case Row::stopped:
    case Row::accessibilityMissing:
    case Row::unconfirmed:
        words = "Needs attention";
        break;
    case Row::active:
        words = "Active";
        break;
    }
    return std::string(productDisplayName) + " \u2014 " + words;
}

std::string Presentation::elapsed(std::optional<Date> since, Date now) {
    if (!since)
        return "0:00";
    std::int64_t seconds = wholeSecondsBetween(*since, now);
    char text[64];
    // Below an hour minutes are unpadded: 75 s gives "1:15". From an hour on, 3725 s gives
    // "1:02:05".
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                      seconds % 3600 / 60, seconds % 60);
    return text;
}

std::string Presentation::spoken(std::optional<Date> since, Date now) {
    if (!since)
        return {};
    std::int64_t seconds = wholeSecondsBetween(*since, now);
    std::int64_t hours = seconds / 3600;
    std::int64_t minutes = seconds % 3600 / 60;
    std::string sentence = "Running for";
    // 3725 s gives "Running for 1 hour 2 minutes 5 seconds", and 45 s gives "Running for 45
    // seconds". Once an hour has passed, minutes are spoken even at zero: "1 hour 0 minutes 0
    // seconds".
    if (seconds >= 3600)
        sentence.append(" ").append(counted(hours, "hour"));
    if (seconds >= 3600 || minutes >= 1)
        sentence.append(" ").append(counted(minutes, "minute"));
    sentence.append(" ").append(counted(seconds % 60, "second"));
    return sentence;
}

} // namespace quorvel
