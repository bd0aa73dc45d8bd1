/*
 * Keeps announcement requests in order, dropping the oldest once there are more than keptCount.
 * announce() posts a text at high priority.
 */
#include "Quorvel/UI/AnnouncementCenter.hpp"

#include <utility>

namespace quorvel {

void AnnouncementCenter::post(Announcement announcement) {
    recent.push_back(std::move(announcement));
    if (recent.size() > keptCount)
        recent.pop_front();
}

void announce(AnnouncementCenter& center, const std::string& text) {
    center.post({text, Announcement::highPriority});
}

} // namespace quorvel
