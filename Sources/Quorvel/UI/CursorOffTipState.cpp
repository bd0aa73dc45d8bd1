/*
 * Tracks whether the cursor-off tip shows. show() restarts a one-shot hide timer and speaks the
 * text, rate-limited across all instances by the static lastAnnouncedAt. hide() stops the timer.
 * setShown calls onChange only when the value really changes.
 */
#include "Quorvel/UI/CursorOffTipState.hpp"

#include <string>

#include "QuorvelCore/Support/CursorOffTip.hpp"

namespace quorvel {

CursorOffTipState::CursorOffTipState(std::shared_ptr<dispatch::RunLoop> loop,
                                     std::shared_ptr<AnnouncementCenter> announcements, bool shown)
    : loop(std::move(loop)), announcements(std::move(announcements)), visible(shown) {}

void CursorOffTipState::show() {
    loop->assertMainThread();
    // Restarting the timer means repeated shows push the hide back to a full duration.
    hideTimer.invalidate();
    setShown(true);
    Date now = loop->wallNow();
    // The gap must be strictly more than one second, so two shows 0.5 s apart speak only once.
    if (now.secondsSince(lastAnnouncedAt) > announcementSpacing) {
        lastAnnouncedAt = now;
        if (announcements)
            announce(*announcements, std::string(CursorOffTip::text));
    }
    // The timer holds the state weakly; if the state is gone, nothing happens.
    hideTimer = loop->scheduleOnce(CursorOffTip::duration, [weak = weak_from_this()] {
        if (auto state = weak.lock())
            state->hide();
    });
}

void CursorOffTipState::hide() {
    loop->assertMainThread();
    hideTimer.invalidate();
    setShown(false);
}

void CursorOffTipState::setShown(bool value) {
    // Setting the same value again does not call onChange.
    if (visible == value)
        return;
    visible = value;
    if (onChange)
        onChange();
}

} // namespace quorvel
