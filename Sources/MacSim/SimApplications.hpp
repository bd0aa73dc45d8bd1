#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/SimValue.hpp"

namespace macsim {

class SimUptimeClock;

using ProcessID = std::int32_t;

/// The accessibility calls' result codes.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    apiDisabled = -25211,
    noValue = -25212,
};

/// How an application answers one accessibility attribute: an error, or a value (none with success
/// reads as no value), after `delay` seconds.
struct SimAXAttribute {
    AXError error = AXError::success;
    std::optional<SimValue> value;
    double delay = 0;

    bool operator==(const SimAXAttribute&) const = default;
};

/// One accessibility window of an application, by attribute name ("AXPosition", "AXSize", "AXTitle").
struct SimAXWindow {
    std::map<std::string, SimAXAttribute> attributes;

    /// A window at the frame (global coordinates, top-left origin) whose every answer takes `delay`.
    static SimAXWindow make(const SimRect& frame, std::optional<std::string> title, double delay = 0);

    bool operator==(const SimAXWindow&) const = default;
};

struct SimApplication {
    ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::vector<SimAXWindow> axWindows;
    /// The answer to "AXWindows"; by default the windows' elements, at once.
    std::optional<SimAXAttribute> windowsReply;

    bool operator==(const SimApplication&) const = default;
};

struct RunningApplication {
    ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;

    bool operator==(const RunningApplication&) const = default;
};

/// The running applications of the simulated Mac and what their accessibility interface answers. A
/// message that takes longer than the element's messaging time-out ends at the time-out with
/// `cannotComplete`; either way the simulated clock moves on by the time spent.
class SimApplications {
public:
    struct AXReply {
        AXError error = AXError::success;
        std::optional<SimValue> value;
    };

    /// The time-out of an element whose own was never set.
    static constexpr double defaultMessagingTimeout = 6;

    explicit SimApplications(std::shared_ptr<SimUptimeClock> clock);

    // The platform's calls: the workspace.

    std::vector<RunningApplication> runningApplications() const;
    /// The running application with that process identifier, or none.
    std::optional<RunningApplication> runningApplication(ProcessID pid) const;

    // The platform's calls: accessibility.

    SimElement createApplicationElement(ProcessID pid) const { return SimElement{pid, -1}; }
    /// Seconds; 0 restores the default, a negative time-out is an illegal argument.
    AXError setMessagingTimeout(SimElement element, float seconds);
    AXReply copyAttributeValue(SimElement element, const std::string& attribute);

    // The simulated machine.

    void setApplications(std::vector<SimApplication> applications) {
        applicationList = std::move(applications);
    }
    void add(SimApplication application) { applicationList.push_back(std::move(application)); }
    const std::vector<SimApplication>& applications() const { return applicationList; }
    /// Accessibility messages sent so far.
    int messages() const { return messageCount; }

private:
    const SimApplication* find(ProcessID pid) const;
    AXReply answer(SimElement element, const SimAXAttribute& attribute);

    std::shared_ptr<SimUptimeClock> clock;
    std::vector<SimApplication> applicationList;
    std::map<std::pair<ProcessID, std::int32_t>, double> timeouts;
    int messageCount = 0;
};

} // namespace macsim
