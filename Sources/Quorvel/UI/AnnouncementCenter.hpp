#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace quorvel {

/// A request that VoiceOver read a text aloud without moving its focus: the accessibility notification
/// posted on the application object, with the text and a priority in its user info.
struct Announcement {
    static constexpr const char* notificationName = "NSAccessibilityAnnouncementRequestedNotification";
    static constexpr const char* announcementKey = "NSAccessibilityAnnouncementKey";
    static constexpr const char* priorityKey = "NSAccessibilityPriorityKey";
    static constexpr int highPriority = 90;

    std::string text;
    int priority = highPriority;

    bool operator==(const Announcement&) const = default;
};

/// Where the application's announcements go: the application object's accessibility channel, which
/// the application makes once and hands to its interface. The simulated Mac has no screen reader, so
/// the centre keeps the latest requests in order. Main thread only.
class AnnouncementCenter {
public:
    /// How many requests are kept; older ones are forgotten.
    static constexpr std::size_t keptCount = 100;

    void post(Announcement announcement);
    const std::deque<Announcement>& posted() const { return recent; }

private:
    std::deque<Announcement> recent;
};

/// Asks VoiceOver to read the text at high priority. Every call is posted, also the same text twice in
/// a row; the system decides how they are spoken.
void announce(AnnouncementCenter& center, const std::string& text);

} // namespace quorvel
