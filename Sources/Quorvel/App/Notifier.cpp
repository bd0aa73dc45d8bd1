/*
 * Shows at most one user notification per run of updates that carry a problem. An update without a
 * problem ends the episode. The first problem in an episode asks for permission and, if granted,
 * adds a request with the problem's title and body. The completion handlers capture their own
 * copies of the log, centre and problem, never the Notifier.
 */
#include "Quorvel/App/Notifier.hpp"

namespace quorvel {

Notifier::Notifier(std::shared_ptr<FileLog> log, std::shared_ptr<macsim::SimUserNotificationCenter> center,
                   std::optional<std::string> bundleIdentifier)
    : log(std::move(log)), center(std::move(center)), bundleIdentifier(std::move(bundleIdentifier)) {}

void Notifier::update(const std::optional<Problem>& problem) {
    if (!problem) {
        notified = false;
        return;
    }
    // Without a bundle, or while held back, the episode stays unmarked so it may still notify later.
    if (notified || !bundleIdentifier || held)
        return;
    // The episode is marked before the asynchronous request. A denied permission or a failed add
    // therefore still counts as notified until the problem clears.
    notified = true;

    using macsim::ServiceError;
    using macsim::SimUserNotificationCenter;
    center->requestAuthorization(
        SimUserNotificationCenter::optionAlert,
        [log = log, problem = *problem, center = center](bool granted, std::optional<ServiceError> error) {
            if (error)
                log->warn("Notifications are not available: " + error->localizedDescription);
            if (!granted)
                return;
            SimUserNotificationCenter::Request request{requestIdentifier, {problem.title, problem.body}};
            center->add(std::move(request), [log](std::optional<ServiceError> failure) {
                if (failure)
                    log->warn("Could not show the problem notification: " + failure->localizedDescription);
            });
        });
}

} // namespace quorvel
