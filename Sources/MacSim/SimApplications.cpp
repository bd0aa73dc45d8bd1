/*
 * Simulates the running applications for the workspace and accessibility calls. Applications sit
 * in a list searched by pid, and an element is a pid plus a window index, -1 meaning the
 * application itself. Every attribute read goes through answer, which applies the element's
 * messaging time-out and moves the shared uptime clock on by the time the reply took.
 */
#include "MacSim/SimApplications.hpp"

#include <cmath>

#include "MacSim/SimUptimeClock.hpp"

namespace macsim {

SimAXWindow SimAXWindow::make(const SimRect& frame, std::optional<std::string> title, double delay) {
    SimAXWindow window;
    window.attributes["AXPosition"] = {AXError::success, SimValue::axPoint({frame.x, frame.y}), delay};
    window.attributes["AXSize"] = {AXError::success, SimValue::axSize({frame.width, frame.height}), delay};
    // A window without a title still answers AXTitle, with noValue after the same delay, instead
    // of having no such attribute.
    if (title)
        window.attributes["AXTitle"] = {AXError::success, SimValue::text(*title), delay};
    else
        window.attributes["AXTitle"] = {AXError::noValue, std::nullopt, delay};
    return window;
}

SimApplications::SimApplications(std::shared_ptr<SimUptimeClock> clock) : clock(std::move(clock)) {}

std::vector<RunningApplication> SimApplications::runningApplications() const {
    std::vector<RunningApplication> result;
    for (const SimApplication& application : applicationList)
        result.push_back({application.pid, application.bundleIdentifier});
    return result;
}

std::optional<RunningApplication> SimApplications::runningApplication(ProcessID pid) const {
    if (const SimApplication* application = find(pid))
        return RunningApplication{application->pid, application->bundleIdentifier};
    return std::nullopt;
}

AXError SimApplications::setMessagingTimeout(SimElement element, float seconds) {
    // NaN and infinity are refused like negatives.
    if (!std::isfinite(seconds) || seconds < 0)
        return AXError::illegalArgument;
    if (seconds == 0)
        timeouts.erase({element.pid, element.window});
    else
        timeouts[{element.pid, element.window}] = seconds;
    return AXError::success;
}

SimApplications::AXReply SimApplications::answer(SimElement element, const SimAXAttribute& attribute) {
    // Keyed by pid and window, so the application element and each of its windows keep separate
    // time-outs.
    auto found = timeouts.find({element.pid, element.window});
    double timeout = found == timeouts.end() ? defaultMessagingTimeout : found->second;
    // With the default time-out of 6, a delay of 8 moves the clock 6 seconds and fails with
    // cannotComplete; a delay of 2 moves it 2 and gives the stored answer.
    if (attribute.delay > timeout) {
        clock->advance(timeout);
        return {AXError::cannotComplete, std::nullopt};
    }
    clock->advance(attribute.delay);
    if (attribute.error != AXError::success)
        return {attribute.error, std::nullopt};
    // Success without a value reads as noValue.
    if (!attribute.value)
        return {AXError::noValue, std::nullopt};
    return {AXError::success, attribute.value};
}

SimApplications::AXReply SimApplications::copyAttributeValue(SimElement element, const std::string& name) {
    // Counted before any check, so messages to unknown processes count as well.
    ++messageCount;
    const SimApplication* application = find(element.pid);
    if (!application)
        return {AXError::cannotComplete, std::nullopt};
    // A negative window is the application element, which answers only AXWindows.
    if (element.window < 0) {
        if (name != "AXWindows")
            return {AXError::attributeUnsupported, std::nullopt};
        if (application->windowsReply)
            return answer(element, *application->windowsReply);
        SimValue::Array windows;
        // Window elements are indexes into axWindows: element {pid, 2} is the third window.
        for (std::size_t index = 0; index < application->axWindows.size(); ++index)
            windows.push_back(SimValue::element({element.pid, static_cast<std::int32_t>(index)}));
        // The built list has no delay of its own; only the clock and the time-out check still
        // apply.
        return answer(element, {AXError::success, SimValue::array(std::move(windows)), 0});
    }
    // An index past the windows the application now has is an invalid element.
    if (static_cast<std::size_t>(element.window) >= application->axWindows.size())
        return {AXError::invalidUIElement, std::nullopt};
    const SimAXWindow& window = application->axWindows[static_cast<std::size_t>(element.window)];
    auto attribute = window.attributes.find(name);
    if (attribute == window.attributes.end())
        return {AXError::attributeUnsupported, std::nullopt};
    return answer(element, attribute->second);
}

const SimApplication* SimApplications::find(ProcessID pid) const {
    for (const SimApplication& application : applicationList) {
        if (application.pid == pid)
            return &application;
    }
    return nullptr;
}

} // namespace macsim
