#pragma once

#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidStartRefusal.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"

namespace quorvel {

/// What the lid controller tells the application. Made through the named constructors, so the payload
/// fields a case does not use keep their defaults and equality compares case and payload.
struct LidNotice {
    enum class Case { refused, endedByItself, ended, guardMissing, restoreOver };

    static constexpr const char* guardMissingText =
        "Lid mode is on, but its safety guard couldn’t be set up: if Quorvel quits unexpectedly, sleep "
        "comes back only when it starts again.";

    Case which = Case::restoreOver;
    LidStartRefusal refusal;                      // refused: the refusal of the latest start
    LidEnd end;                                   // endedByItself: the new or changed end
    LidStopReason reason = LidStopReason::failed; // ended: only ever failed

    static LidNotice refused(LidStartRefusal refusal);
    static LidNotice endedByItself(LidEnd end);
    static LidNotice ended(LidStopReason reason);
    static LidNotice guardMissing();
    static LidNotice restoreOver();

    bool operator==(const LidNotice&) const = default;
};

} // namespace quorvel
