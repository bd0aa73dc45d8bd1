#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MacSim/SimUserNotificationCenter.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// One user notification per problem episode, an episode being a run of updates that all carry a
/// problem. Permission is asked when the first notification is due. Main thread only; the service
/// answers on its own queue and that work touches only the log, the texts and the centre.
class Notifier {
public:
    static constexpr const char* requestIdentifier = "problem";

    /// The problem's callout: its title and its text.
    struct Problem {
        std::string title;
        std::string body;

        bool operator==(const Problem&) const = default;
    };

    /// Without a bundle identifier (a bare executable) no notification is ever asked for.
    Notifier(std::shared_ptr<FileLog> log, std::shared_ptr<macsim::SimUserNotificationCenter> center,
             std::optional<std::string> bundleIdentifier);

    /// The current problem, or none when there is none (which ends the episode).
    void update(const std::optional<Problem>& problem);

    bool notifiedEpisode() const { return notified; }
    bool suppressed() const { return held; }
    /// Holds notifications back without ending the episode; the next update after the hold is
    /// lifted may notify.
    void setSuppressed(bool suppressed) { held = suppressed; }

private:
    std::shared_ptr<FileLog> log;
    std::shared_ptr<macsim::SimUserNotificationCenter> center;
    std::optional<std::string> bundleIdentifier;
    bool notified = false;
    bool held = false;
};

} // namespace quorvel
