/*
 * Rebuilds content on a repeating timer, but only while a `SeenReader` placed behind the content
 * reports the window as seen. The body stacks a zero-size `Driver`, which holds the state and the
 * timer, with an environment reader that builds the content. The two are linked by a shared box
 * that `configure` fills with the driver. The reader writes into the state's `seen`. The driver's
 * subscription to `seen` then starts or stops the timer through `follow`. Each timer fire asks for
 * a rebuild, and `date()` turns elapsed loop time into a schedule entry.
 */
#include "Quorvel/UI/SeenTimeline.hpp"

#include <algorithm>
#include <cmath>

#include "Quorvel/UI/SeenReader.hpp"

namespace quorvel {

viewkit::View SeenTimeline::body() const {
    // The driver is resolved first, so the content built after it finds it.
    auto driver = std::make_shared<std::shared_ptr<Driver>>();
    viewkit::View keeper =
        viewkit::PlatformView<Driver>([] { return std::make_shared<Driver>(); },
                                      [driver, seconds = interval, given = state](Driver& made) {
                                          made.configure(seconds, given);
                                          *driver = made.shared_from_this();
                                      });
    // An empty box, or no content function, yields an empty view rather than content.
    viewkit::View shown = viewkit::EnvironmentReader([driver, make = content](const viewkit::Environment&) {
        if (!*driver || !make)
            return viewkit::View();
        std::weak_ptr<SeenTimelineState> state = (*driver)->state();
        // The reader holds the state only weakly, so once the state is gone its reports are
        // ignored.
        return make((*driver)->date()).background(SeenReader([state](bool seen) {
                                                      if (auto kept = state.lock())
                                                          kept->seen.set(seen);
                                                  }).body());
    });
    return viewkit::ZStack(viewkit::Alignment::center, {keeper, shown});
}

void SeenTimeline::Driver::configure(double interval, std::shared_ptr<SeenTimelineState> given) {
    // A changed interval cancels the timer so that `follow` restarts it with the new period. A
    // null `given` keeps the current state.
    bool restart = interval != seconds;
    seconds = interval;
    if (given && given != current)
        current = std::move(given);
    if (restart)
        timer.invalidate();
}

void SeenTimeline::Driver::update(const viewkit::Environment& environment) {
    if (!loop)
        loop = environment.runLoop;
    if (!current)
        current = std::make_shared<SeenTimelineState>();
    // Resubscribing happens only when a different state object has been installed, not on every
    // update.
    if (watched != current.get()) {
        watched = current.get();
        std::weak_ptr<Driver> weak = weak_from_this();
        watching = current->seen.subscribe([weak](bool) {
            if (auto self = weak.lock()) {
                self->follow();
                self->setNeedsRebuild();
            }
        });
    }
    follow();
}

void SeenTimeline::Driver::follow() {
    // A zero, negative, NaN or infinite interval never ticks, nor does a driver whose loop is not
    // yet known.
    bool wanted = current && current->seen.get() && loop && seconds > 0 && std::isfinite(seconds);
    if (!wanted) {
        timer.invalidate();
        return;
    }
    // A running timer is left alone so its schedule start does not move on each update.
    if (timer.isValid())
        return;
    startDate = loop->wallNow();
    startTime = loop->now();
    std::weak_ptr<Driver> weak = weak_from_this();
    timer = loop->scheduleRepeating(seconds, [weak] {
        if (auto self = weak.lock())
            self->setNeedsRebuild();
    });
}

Date SeenTimeline::Driver::date() const {
    if (!loop)
        return Date::now();
    if (!timer.isValid())
        return loop->wallNow();
    // Timer fires add up in floating point: a fire within a microsecond of its entry counts as there.
    double entries = std::floor((loop->now() - startTime) / seconds + 1e-6);
    // For example, with a 1 s interval and 2.9999995 s elapsed, adding 1e-6 gives just over 3,
    // which floors to 3, so the date is start + 3 s. The clamp keeps the date from falling before
    // the start.
    return startDate.addingSeconds(std::max(entries, 0.0) * seconds);
}

} // namespace quorvel
