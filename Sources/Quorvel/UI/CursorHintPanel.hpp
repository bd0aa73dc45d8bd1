#pragma once

#include <memory>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "Quorvel/App/CursorHint.hpp"

namespace quorvel {

/// The floating "Click to get your cursor back" hint beside the pointer during visible movement. This
/// build has no window to draw it in, so the panel keeps only its timing: up for 2.5 s after the last
/// `show()`, following the pointer 30 times a second meanwhile. Main thread only.
class CursorHintPanel final : public CursorHint {
public:
    static constexpr const char* text = "Click to get your cursor back";
    static constexpr double visibleFor = 2.5;
    static constexpr double followInterval = 1.0 / 30.0;

    explicit CursorHintPanel(std::shared_ptr<dispatch::RunLoop> mainLoop);

    /// Keeps the hint up until 2.5 s from now; puts it beside the pointer when it was down.
    void show() override;
    /// Takes the hint down at once.
    void hide() override;

    bool isVisible() const { return visible; }
    bool isFollowing() const { return followTimer.isValid(); }
    double hideTime() const { return hideAt; }
    /// How often the panel was placed at the pointer.
    int placements() const { return placed; }

private:
    void follow();

    std::shared_ptr<dispatch::RunLoop> loop;
    double hideAt = -1e300; // the distant past
    bool visible = false;
    int placed = 0;
    dispatch::Timer followTimer;
};

} // namespace quorvel
