#pragma once

#include <functional>
#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "Quorvel/App/Published.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "ViewKit/Views/PlatformView.hpp"

namespace quorvel {

/// Whether a timeline's window can be seen, as its reader last reported; false at first.
class SeenTimelineState {
public:
    Published<bool> seen{false};
};

/// A view whose content is made again every `interval` seconds while its window can be seen, from
/// the date of each redraw; while it cannot, the content is a still frame of the moment it was last
/// built (by this view or by anything else that rebuilt it). A new timeline starts still and starts
/// ticking once its reader first reports it seen.
struct SeenTimeline {
    class Driver;

    double interval = 1;
    std::function<viewkit::View(Date)> content;
    /// Kept for the view's place in the tree when none is given; a component may own one instead.
    std::shared_ptr<SeenTimelineState> state;

    SeenTimeline(double interval, std::function<viewkit::View(Date)> content,
                 std::shared_ptr<SeenTimelineState> state = nullptr)
        : interval(interval), content(std::move(content)), state(std::move(state)) {}

    viewkit::View body() const;
};

/// The timeline's persistent part: its state and, while seen, its timer. Made per place in the tree.
class SeenTimeline::Driver final : public viewkit::PlatformObject,
                                   public std::enable_shared_from_this<Driver> {
public:
    /// The interval and the state the view was built with (none keeps the driver's own).
    void configure(double interval, std::shared_ptr<SeenTimelineState> given);
    const std::shared_ptr<SeenTimelineState>& state() const { return current; }
    /// The date to build the content for: the schedule's entry (its start plus whole intervals) while
    /// ticking, now otherwise.
    Date date() const;
    bool isTicking() const { return timer.isValid(); }

    // PlatformObject
    void update(const viewkit::Environment& environment) override;
    viewkit::Size sizeThatFits(const viewkit::Proposal&) override { return {0, 0}; }

private:
    void follow();

    double seconds = 1;
    std::shared_ptr<SeenTimelineState> current;
    Subscription watching;
    const SeenTimelineState* watched = nullptr;
    std::shared_ptr<dispatch::RunLoop> loop;
    dispatch::Timer timer;
    Date startDate;
    double startTime = 0;
};

} // namespace quorvel
