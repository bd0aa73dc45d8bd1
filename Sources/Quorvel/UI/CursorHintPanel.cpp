#include "Quorvel/UI/CursorHintPanel.hpp"

namespace quorvel {

CursorHintPanel::CursorHintPanel(std::shared_ptr<dispatch::RunLoop> mainLoop) : loop(std::move(mainLoop)) {}

void CursorHintPanel::show() {
    loop->assertMainThread();
    hideAt = loop->now() + visibleFor;
    if (followTimer.isValid())
        return;
    ++placed;
    visible = true;
    // The timer is a member, so it cannot outlive the panel its action reaches.
    followTimer = loop->scheduleRepeating(followInterval, [this] { follow(); });
}

void CursorHintPanel::follow() {
    if (loop->now() < hideAt)
        ++placed;
    else
        hide();
}

void CursorHintPanel::hide() {
    loop->assertMainThread();
    followTimer.invalidate();
    visible = false;
}

} // namespace quorvel
