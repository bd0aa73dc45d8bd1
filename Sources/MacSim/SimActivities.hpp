#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace macsim {

/// The process-information service's activities: what the application tells the system it is busy
/// with, so that idle system sleep and app napping hold off while one is held.
class SimActivities {
public:
    using Token = std::uint64_t;

    /// NSActivityUserInitiated: a user-requested activity; it keeps idle system sleep off.
    static constexpr std::uint64_t userInitiated = 0x00FFFFFF;
    static constexpr std::uint64_t idleSystemSleepDisabled = 1ULL << 20;

    struct Activity {
        Token token = 0;
        std::uint64_t options = 0;
        std::string reason;

        bool operator==(const Activity&) const = default;
    };

    // The platform's calls.

    Token beginActivity(std::uint64_t options, const std::string& reason);
    /// Ending a token that is not held does nothing.
    void endActivity(Token token);

    // The simulated machine.

    /// The activities held, oldest first.
    std::vector<Activity> activities() const;
    /// Whether a held activity keeps idle system sleep off.
    bool idleSleepHeldOff() const;
    int beginCalls() const;
    int endCalls() const;

private:
    mutable std::mutex lock;
    std::vector<Activity> held;
    Token next = 1;
    int begins = 0;
    int ends = 0;
};

} // namespace macsim
