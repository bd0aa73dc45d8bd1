#pragma once

#include <cstdint>
#include <string>

#include "QuorvelCore/Lid/LidTypes.hpp"

namespace quorvel {

/// Why `LidMode::start` did not switch lid mode on. Made through the named constructors, so the
/// payload fields a case does not use keep their defaults and equality compares case and payload.
struct LidStartRefusal {
    enum class Case { lowBattery, commandFailed, restoring, ruleMissing, ruleRejected, tooHot };

    Case which = Case::ruleMissing;
    std::int64_t percent = 0;                     // lowBattery: the percent that was read
    std::string error;                            // commandFailed: the error text
    LidRuleState ruleState = LidRuleState::works; // restoring: the state of the rule

    static LidStartRefusal lowBattery(std::int64_t percent);
    static LidStartRefusal commandFailed(std::string error);
    static LidStartRefusal restoring(LidRuleState ruleState);
    static LidStartRefusal ruleMissing();
    static LidStartRefusal ruleRejected();
    static LidStartRefusal tooHot();

    /// A key for the kind of refusal without its changing details ("lowBattery",
    /// "restoring-missing", ...), so that a run of the same kind is shown once.
    std::string kind() const;
    /// The owner-facing sentence, given the battery floor the owner set.
    std::string text(std::int64_t batteryFloor) const;

    bool operator==(const LidStartRefusal&) const = default;
};

} // namespace quorvel
