#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelCore/Lid/LidSystem.hpp"

namespace quorvel {

/// A scripted Mac for lid logic. Every call is recorded in order by its name ("sleepDisabled",
/// "setSleepDisabled(true)", "beginGuard", ...); the public fields script the answers. A successful
/// sleep command writes the sleep flag, as the power-management tool does, unless
/// `commandsSetFlag` is false.
class FakeLidSystem : public LidSystem {
public:
    // The simulated machine.
    bool lid = true;
    bool admin = true;
    bool ruleAllows = true;
    bool ruleFile = true;
    std::optional<bool> sleepFlag = false;
    /// Answers for the next reads of the sleep flag, taken before `sleepFlag`.
    std::deque<std::optional<bool>> flagReads;
    bool commandsSetFlag = true;
    std::optional<std::string> sleepOffError; // answer of setSleepDisabled(true)
    std::optional<std::string> sleepOnError;  // answer of setSleepDisabled(false)
    bool sleepNowSucceeds = true;
    bool clamshell = false;
    std::optional<bool> closed = false;
    std::optional<BatteryReading> batteryReading;
    ThermalLevel thermalLevel = ThermalLevel::nominal;
    bool darkenSucceeds = true;
    bool guardSucceeds = true;
    bool stale = false;

    // What lid logic did.
    std::vector<std::string> calls;
    std::vector<Date> guardEnds; // the end given to each beginGuard
    bool guardInstalled = false;
    bool displayDark = false;
    bool asleep = false;

    /// Calls that only read the machine.
    static bool isRead(const std::string& call) {
        static const char* const reads[] = {"hasLid",         "isAdmin",       "ruleAllowsCommands",
                                            "ruleFileExists", "sleepDisabled", "clamshellAwake",
                                            "lidClosed",      "battery",       "thermal",
                                            "staleSession"};
        return std::find(std::begin(reads), std::end(reads), call) != std::end(reads);
    }
    /// The calls that change something, in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> result;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                     [](const std::string& call) { return !isRead(call); });
        return result;
    }
    long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
    void clearCalls() {
        calls.clear();
        guardEnds.clear();
    }

    bool hasLid() override { return record("hasLid", lid); }
    bool isAdmin() override { return record("isAdmin", admin); }
    bool ruleAllowsCommands() override { return record("ruleAllowsCommands", ruleAllows); }
    bool ruleFileExists() override { return record("ruleFileExists", ruleFile); }
    std::optional<bool> sleepDisabled() override {
        calls.push_back("sleepDisabled");
        if (flagReads.empty())
            return sleepFlag;
        auto answer = flagReads.front();
        flagReads.pop_front();
        return answer;
    }
    std::optional<std::string> setSleepDisabled(bool disabled) override {
        calls.push_back(disabled ? "setSleepDisabled(true)" : "setSleepDisabled(false)");
        auto error = disabled ? sleepOffError : sleepOnError;
        if (!error && commandsSetFlag)
            sleepFlag = disabled;
        return error;
    }
    bool sleepNow() override {
        calls.push_back("sleepNow");
        asleep = asleep || sleepNowSucceeds;
        return sleepNowSucceeds;
    }
    bool clamshellAwake() override { return record("clamshellAwake", clamshell); }
    std::optional<bool> lidClosed() override { return record("lidClosed", closed); }
    std::optional<BatteryReading> battery() override { return record("battery", batteryReading); }
    ThermalLevel thermal() override { return record("thermal", thermalLevel); }
    bool setInternalDisplayDark(bool dark) override {
        calls.push_back(dark ? "setInternalDisplayDark(true)" : "setInternalDisplayDark(false)");
        if (!dark) {
            displayDark = false;
            return true;
        }
        displayDark = displayDark || darkenSucceeds;
        return darkenSucceeds;
    }
    void restoreSavedBrightness() override { calls.push_back("restoreSavedBrightness"); }
    bool beginGuard(Date until) override {
        calls.push_back("beginGuard");
        guardEnds.push_back(until);
        guardInstalled = guardInstalled || guardSucceeds;
        return guardSucceeds;
    }
    void endGuard() override {
        calls.push_back("endGuard");
        guardInstalled = false;
    }
    bool staleSession() override { return record("staleSession", stale); }

private:
    template <class T> T record(const char* call, T answer) {
        calls.push_back(call);
        return answer;
    }
};

} // namespace quorvel
