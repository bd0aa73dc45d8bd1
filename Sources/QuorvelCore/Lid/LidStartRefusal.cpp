/*
 * Builds refusal values through named constructors that set the case and only that case's payload
 * field. It also turns a refusal into two strings: a key that ignores the changing details, and an
 * owner-facing sentence. `text` joins a fixed prefix with a reason for the case. A `restoring`
 * refusal takes its reason from `restoringText`, chosen by the rule state it carries.
 */
#include "QuorvelCore/Lid/LidStartRefusal.hpp"

namespace quorvel {

namespace {

// Starts every sentence `text` returns; each case's reason is appended right after the colon and
// space.
constexpr const char* prefix = "Keep awake with lid closed can’t start yet: ";

// One reason per rule state. The final empty return is reached only for a value outside the three
// cases, and then `text` gives the prefix alone.
std::string restoringText(LidRuleState state) {
    switch (state) {
    case LidRuleState::works:
        return "Quorvel is still turning sleep back on after the last lid session. It starts by itself once "
               "that’s done.";
    case LidRuleState::missing:
        return "Quorvel can’t turn sleep back on after the last lid session: its administrator permission is "
               "gone. Switch it off and on again to reinstall the permission; Quorvel then finishes on its "
               "own.";
    case LidRuleState::rejected:
        return "Quorvel can’t turn sleep back on after the last lid session: macOS won’t accept its "
               "administrator permission. Remove and add it again in Settings › Lid mode permission. If that "
               "doesn’t help, run “sudo pmset -a disablesleep 0” in Terminal.";
    }
    return {};
}

// Every other field keeps its default, so two refusals of the same case without payload compare
// equal under the defaulted `==`.
LidStartRefusal only(LidStartRefusal::Case which) {
    LidStartRefusal refusal;
    refusal.which = which;
    return refusal;
}

} // namespace

// Stores only the percent that was read; the floor it is compared with is not kept here and is
// passed to `text` later.
LidStartRefusal LidStartRefusal::lowBattery(std::int64_t percent) {
    LidStartRefusal refusal = only(Case::lowBattery);
    refusal.percent = percent;
    return refusal;
}

// The error is moved in and later shown inside parentheses in the sentence.
LidStartRefusal LidStartRefusal::commandFailed(std::string error) {
    LidStartRefusal refusal = only(Case::commandFailed);
    refusal.error = std::move(error);
    return refusal;
}

LidStartRefusal LidStartRefusal::restoring(LidRuleState ruleState) {
    LidStartRefusal refusal = only(Case::restoring);
    refusal.ruleState = ruleState;
    return refusal;
}

LidStartRefusal LidStartRefusal::ruleMissing() {
    return only(Case::ruleMissing);
}

LidStartRefusal LidStartRefusal::ruleRejected() {
    return only(Case::ruleRejected);
}

LidStartRefusal LidStartRefusal::tooHot() {
    return only(Case::tooHot);
}

// Only `restoring` folds its payload into the key. For example, `restoring(missing)` gives
// "restoring-missing", while lowBattery at 15% and at 12% both give "lowBattery".
std::string LidStartRefusal::kind() const {
    switch (which) {
    case Case::lowBattery:
        return "lowBattery";
    case Case::commandFailed:
        return "commandFailed";
    case Case::restoring:
        return "restoring-" + std::string(toText(ruleState));
    case Case::ruleMissing:
        return "ruleMissing";
    case Case::ruleRejected:
        return "ruleRejected";
    case Case::tooHot:
        return "tooHot";
    }
    return {};
}

// `batteryFloor` is read only for lowBattery. Example: percent 15 and floor 20 give the prefix,
// then "the battery is at 15%, at or below its sleep level of 20%." followed by the advice
// sentence.
std::string LidStartRefusal::text(std::int64_t batteryFloor) const {
    std::string reason;
    switch (which) {
    case Case::lowBattery:
        reason = "the battery is at " + std::to_string(percent) + "%, at or below its sleep level of " +
                 std::to_string(batteryFloor) +
                 "%. It starts by itself once the Mac charges, or lower the level in Settings.";
        break;
    case Case::commandFailed:
        reason = "macOS refused to keep the Mac awake with the lid closed (" + error +
                 "). Quorvel keeps trying; see the log if it doesn’t start.";
        break;
    case Case::restoring:
        reason = restoringText(ruleState);
        break;
    case Case::ruleMissing:
        reason = "its administrator permission isn’t installed. Switch it off and on again to install it.";
        break;
    case Case::ruleRejected:
        reason =
            "macOS won’t accept its administrator permission (a company policy may block it). Remove and "
            "add it again in Settings › Lid mode permission, or ask your IT admin.";
        break;
    case Case::tooHot:
        reason = "the Mac is hot. It starts by itself once the Mac cools down.";
        break;
    }
    // If `which` is outside the six cases, `reason` stays empty and only the prefix comes back.
    return prefix + reason;
}

} // namespace quorvel
