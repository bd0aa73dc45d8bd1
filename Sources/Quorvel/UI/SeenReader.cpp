/*
 * Tells the surface whether its window can be seen. The reader's body places a `SeenView`, handing
 * it the reader's current callback on each build. The view learns its run loop from the
 * environment and subscribes to `DisplayPresence`. When moved to a window, it observes that
 * window's occlusion. Each of these signals calls `update()`, which recomputes visibility and
 * posts only changes. A move to a window that arrives before the loop is known is held in
 * `pending` until the environment supplies the loop.
 */
#include "Quorvel/UI/SeenReader.hpp"

#include "Quorvel/UI/DisplayPresence.hpp"
#include "QuorvelCore/Support/Seen.hpp"

namespace quorvel {

viewkit::View SeenReader::body() const {
    return viewkit::PlatformView<SeenView>(
               [] { return SeenView::make(); },
               [callback = changed](SeenView& view) { view.setChanged(callback); })
        .allowsHitTesting(false)
        .accessibilityHidden();
}

SeenReader::SeenView::~SeenView() {
    // The observer is removed only if the observed window still exists. A window that is already
    // gone needs no removal.
    if (auto window = observed.lock(); window && occlusion)
        window->removeOcclusionObserver(*occlusion);
}

void SeenReader::SeenView::update(const viewkit::Environment& environment) {
    if (!loop)
        loop = environment.runLoop;
    if (!presence && loop) {
        if (const auto& shared = DisplayPresence::shared()) {
            // The announcement comes before anything else reads the new value: look on a later turn.
            std::weak_ptr<SeenView> weak = weak_from_this();
            presence = shared->subscribe([weak] {
                if (auto self = weak.lock())
                    self->post([weak] {
                        if (auto view = weak.lock())
                            view->update();
                    });
            });
        }
    }
    // This finishes the check that `didMoveToWindow` put off because it arrived before any run
    // loop was known.
    if (pending && loop) {
        pending = false;
        update();
    }
}

void SeenReader::SeenView::didMoveToWindow(viewkit::Window* window) {
    observe(window);
    if (!loop) {
        pending = true;
        return;
    }
    update();
}

void SeenReader::SeenView::observe(viewkit::Window* window) {
    // The observer on the previous window is dropped first, so a view moved between windows
    // follows only the one it sits in now.
    if (auto previous = observed.lock(); previous && occlusion)
        previous->removeOcclusionObserver(*occlusion);
    observed.reset();
    occlusion.reset();
    if (!window)
        return;
    observed = window->weak_from_this();
    std::weak_ptr<SeenView> weak = weak_from_this();
    occlusion = window->addOcclusionObserver([weak](bool) {
        if (auto self = weak.lock())
            self->update();
    });
}

void SeenReader::SeenView::update() {
    const viewkit::Window* shown = window();
    const bool visible = shown != nullptr && shown->occlusionVisible();
    const auto& presence = DisplayPresence::shared();
    const bool seen =
        Seen::canSee(visible, presence && presence->displaysAsleep.get(), presence && presence->locked.get());
    // `reported` starts empty, so the first computed value is always reported. After that, an
    // unchanged result, such as true followed by true, posts nothing.
    if (reported == seen)
        return;
    reported = seen;
    // The callback of the moment, even when the view is gone by the time it runs.
    post([callback = changed, seen] {
        if (callback)
            callback(seen);
    });
}

void SeenReader::SeenView::post(std::function<void()> work) {
    if (loop)
        loop->post(std::move(work));
}

} // namespace quorvel
