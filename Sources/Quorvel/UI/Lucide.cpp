/*
 * Gives each Lucide case its outline as a fixed list of SVG path strings, one per stroke, held in
 * constant arrays local to this file. `paths` picks the array with a switch and returns it as a
 * span. The arrays have static storage, so the span stays valid for the whole run, and callers
 * neither own nor copy the strings. LucideShape parses each string in turn and adds it to one
 * outline, so the order within an array is the order the strokes are added.
 */
#include "Quorvel/UI/Lucide.hpp"

namespace quorvel {

namespace {

// The battery's body is the same in both battery icons.
constexpr std::string_view batteryBody =
    "M4 6h12a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z";

// Each array's declared size must equal its number of initialisers: a larger size leaves empty
// string_views at the end, and the span would still hand those to the parser.
constexpr std::array<std::string_view, 2> powerPaths{"M12 2v10", "M18.4 6.6a9 9 0 1 1-12.77.04"};
constexpr std::array<std::string_view, 2> lockPaths{
    "M5 11h14a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-7a2 2 0 0 1 2-2z", "M7 11V7a5 5 0 0 1 10 0v4"};
constexpr std::array<std::string_view, 2> rotateCcwPaths{"M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8",
                                                         "M3 3v5h5"};
constexpr std::array<std::string_view, 1> starPaths{
    "M11.525 2.295a.53.53 0 0 1 .95 0l2.31 4.679a2.123 2.123 0 0 0 1.595 1.16l5.166.756a.53.53 0 0 1 "
    ".294.904l-3.736 3.638a2.123 2.123 0 0 0-.611 1.878l.882 5.14a.53.53 0 0 1-.771.56l-4.618-2.428a2.122 "
    "2.122 0 0 0-1.973 0L6.396 21.01a.53.53 0 0 1-.77-.56l.881-5.139a2.122 2.122 0 0 0-.611-1.879L2.16 "
    "9.795a.53.53 0 0 1 .294-.906l5.165-.755a2.122 2.122 0 0 0 1.597-1.16z"};
// Under the SVG path grammar, a lowercase m that opens the data counts from the origin, like an
// absolute move, so a string may start that way on its own.
constexpr std::array<std::string_view, 2> xPaths{"M18 6 6 18", "m6 6 12 12"};
constexpr std::array<std::string_view, 3> triangleAlertPaths{
    "m21.73 18-8-14a2 2 0 0 0-3.48 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.73-3", "M12 9v4", "M12 17h.01"};
constexpr std::array<std::string_view, 3> circleAlertPaths{"M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0",
                                                           "M12 8L12 12", "M12 16L12.01 16"};
constexpr std::array<std::string_view, 2> keyRoundPaths{
    "M2.586 17.414A2 2 0 0 0 2 18.828V21a1 1 0 0 0 1 1h3a1 1 0 0 0 1-1v-1a1 1 0 0 1 1-1h1a1 1 0 0 0 1-1v-1a1 "
    "1 0 0 1 1-1h.172a2 2 0 0 0 1.414-.586l.814-.814a6.5 6.5 0 1 0-4-4z",
    "M16 7.5a.5.5 0 1 0 1 0a.5.5 0 1 0-1 0"};
constexpr std::array<std::string_view, 3> timerPaths{"M10 2L14 2", "M12 14L15 11",
                                                     "M4 14a8 8 0 1 0 16 0a8 8 0 1 0-16 0"};
// Both battery icons end with the shared body string. The low icon adds two other strokes and the
// full one adds four.
constexpr std::array<std::string_view, 3> batteryLowPaths{"M22 14v-4", "M6 14v-4", batteryBody};
constexpr std::array<std::string_view, 5> batteryFullPaths{"M10 10v4", "M14 10v4", "M22 14v-4", "M6 10v4",
                                                           batteryBody};
constexpr std::array<std::string_view, 1> thermometerPaths{"M14 4v10.54a4 4 0 1 1-4 0V4a2 2 0 0 1 4 0Z"};
constexpr std::array<std::string_view, 6> micOffPaths{"M12 19v3",
                                                      "M15 9.34V5a3 3 0 0 0-5.68-1.33",
                                                      "M16.95 16.95A7 7 0 0 1 5 12v-2",
                                                      "M18.89 13.23A7 7 0 0 0 19 12v-2",
                                                      "m2 2 20 20",
                                                      "M9 9v3a3 3 0 0 0 5.12 2.12"};
constexpr std::array<std::string_view, 2> briefcasePaths{
    "M16 20V4a2 2 0 0 0-2-2h-4a2 2 0 0 0-2 2v16",
    "M4 6h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z"};
constexpr std::array<std::string_view, 1> checkPaths{"M20 6 9 17l-5-5"};
constexpr std::array<std::string_view, 1> chevronLeftPaths{"m15 18-6-6 6-6"};
constexpr std::array<std::string_view, 4> wifiPaths{
    "M12 20h.01", "M2 8.82a15 15 0 0 1 20 0", "M5 12.859a10 10 0 0 1 14 0", "M8.5 16.429a5 5 0 0 1 7 0"};

} // namespace

// Each case returns its array converted to a span of the same length. An enum case added without a
// matching case here falls through to the empty span, and that icon then draws nothing.
std::span<const std::string_view> paths(Lucide icon) {
    switch (icon) {
    case Lucide::power:
        return powerPaths;
    case Lucide::lock:
        return lockPaths;
    case Lucide::rotateCcw:
        return rotateCcwPaths;
    case Lucide::star:
        return starPaths;
    case Lucide::x:
        return xPaths;
    case Lucide::triangleAlert:
        return triangleAlertPaths;
    case Lucide::circleAlert:
        return circleAlertPaths;
    case Lucide::keyRound:
        return keyRoundPaths;
    case Lucide::timer:
        return timerPaths;
    case Lucide::batteryLow:
        return batteryLowPaths;
    case Lucide::batteryFull:
        return batteryFullPaths;
    case Lucide::thermometer:
        return thermometerPaths;
    case Lucide::micOff:
        return micOffPaths;
    case Lucide::briefcase:
        return briefcasePaths;
    case Lucide::check:
        return checkPaths;
    case Lucide::chevronLeft:
        return chevronLeftPaths;
    case Lucide::wifi:
        return wifiPaths;
    }
    // Reached only for a value outside the named cases, such as one cast from an integer; the
    // empty span gives LucideShape an empty path.
    return {};
}

} // namespace quorvel
