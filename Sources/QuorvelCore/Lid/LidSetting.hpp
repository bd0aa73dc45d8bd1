#pragma once

#include <cstdint>
#include <optional>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// What to do with the owner's saved wish that lid mode be on, at launch and on each retry.
struct LidSetting {
    /// A saved end closer than this to now (seconds) counts as run out.
    static constexpr double minimumLeft = 300;

    struct Decision {
        enum class Case { start, timerRanOut, none };

        Case which = Case::none;
        std::optional<Date> endsAt; // start: the end to use; none is no timer
        Date at;                    // timerRanOut: when the timer counts as having ended

        static Decision start(std::optional<Date> endsAt);
        static Decision timerRanOut(Date at);
        static Decision none() { return Decision{}; }

        bool operator==(const Decision&) const = default;
    };

    static Decision decide(bool wanted, std::optional<Date> endsAt, bool running, Date now);
    /// The end of a timer of `hours` (at most 8) from `from`; none (no timer) for 0 or less.
    static std::optional<Date> endsAt(std::int64_t hours, Date from);
};

} // namespace quorvel
