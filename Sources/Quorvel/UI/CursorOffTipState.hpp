#pragma once

#include <functional>
#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// Whether the tip under the cursor-movement switch shows, and the timer that hides it. Made with
/// `std::make_shared`; one per popover, kept for the popover's life. Main thread only.
class CursorOffTipState : public std::enable_shared_from_this<CursorOffTipState> {
public:
    static constexpr Date distantPast{-63114076800};
    /// When the tip's text was last spoken, by any tip of the process.
    static inline Date lastAnnouncedAt = distantPast;
    /// At most one announcement in this many seconds.
    static constexpr double announcementSpacing = 1;

    /// `shown` is true only for the snapshot's picture of the tip, which shows without a timer and
    /// without an announcement.
    CursorOffTipState(std::shared_ptr<dispatch::RunLoop> loop,
                      std::shared_ptr<AnnouncementCenter> announcements, bool shown);

    bool shown() const { return visible; }
    /// The timer that hides the tip; not valid while none runs.
    const dispatch::Timer& timer() const { return hideTimer; }

    /// Shows the tip for `CursorOffTip::duration` seconds from now and speaks its text, unless it was
    /// spoken within the last second.
    void show();
    /// Hides the tip and stops its timer; a hidden tip stays as it is.
    void hide();

    /// Called after `shown` changed.
    std::function<void()> onChange;

private:
    void setShown(bool value);

    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<AnnouncementCenter> announcements;
    bool visible = false;
    dispatch::Timer hideTimer;
};

} // namespace quorvel
