#pragma once

#include <memory>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Dispatch/Timer.hpp"
#include "MacSim/SimDisplays.hpp"
#include "Quorvel/App/CursorHint.hpp"
#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/View.hpp"
#include "ViewKit/Windows/Window.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

/// The small dark label "Click to get your cursor back" beside the pointer during visible movement,
/// while the owner takes the cursor back with a click. It follows the pointer 30 times a second until
/// 2.5 s after the last `show()`, never takes focus and lets every click through to the window under
/// it. One panel, made at the first `show()` and kept. Main thread only.
class CursorHintPanel final : public CursorHint, public std::enable_shared_from_this<CursorHintPanel> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr const char* text = "Click to get your cursor back";
    static constexpr double fontSize = 12;
    static constexpr viewkit::Color textColor = viewkit::Color::hex(0xFAFAFA);
    static constexpr viewkit::Color fill = viewkit::Color::hex(0x18181B, 0.92);
    static constexpr double cornerRadius = 6;
    /// Where the label sits inside its container.
    static constexpr double horizontalInset = 9;
    static constexpr double verticalInset = 5;
    static constexpr double visibleFor = 2.5;
    static constexpr double followInterval = 1.0 / 30.0;
    static constexpr double fadeDuration = 0.2;
    /// From the pointer to the panel's near edges.
    static constexpr double pointerGap = 14;
    /// Further below the pointer, past the arrow's tip.
    static constexpr double belowGap = 8;
    /// The least distance to the right and bottom edges of the screen's visible area.
    static constexpr double edgeMargin = 8;

    /// `mainLoop` is the window server's run loop.
    static std::shared_ptr<CursorHintPanel> make(std::shared_ptr<dispatch::RunLoop> mainLoop,
                                                 std::shared_ptr<viewkit::WindowServer> server);
    CursorHintPanel(Private, std::shared_ptr<dispatch::RunLoop> mainLoop,
                    std::shared_ptr<viewkit::WindowServer> server);
    ~CursorHintPanel() override;
    CursorHintPanel(const CursorHintPanel&) = delete;
    CursorHintPanel& operator=(const CursorHintPanel&) = delete;

    /// Keeps the hint up until 2.5 s from now; while it is down, places it beside the pointer and fades
    /// it in over 0.2 s.
    void show() override;
    /// Takes the hint down at once, without a fade.
    void hide() override;

    /// The panel's origin (its bottom-left corner, screen coordinates) for a panel of `size` beside a
    /// pointer at `pointer`: 14 pt right of it and its top 22 pt below it, moved to the left of the
    /// pointer near the right edge and above it near the bottom edge of the visible frame of the first
    /// screen that holds the pointer (of an empty area at the origin when none does).
    static viewkit::Point placement(viewkit::Point pointer, viewkit::Size size,
                                    const std::vector<macsim::SimScreen>& screens);
    /// The label as the panel shows it.
    static viewkit::View label();

    /// None until the first `show()`.
    const std::shared_ptr<viewkit::Window>& panel() const { return window; }
    /// The follow timer; valid exactly while the hint is up.
    const dispatch::Timer& followTimer() const { return timer; }
    /// When the hint goes unless `show()` comes again, on the run loop's clock.
    double hideTime() const { return hideAt; }

private:
    void makePanel();
    void place();
    void tick();

    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<viewkit::WindowServer> server;
    std::shared_ptr<viewkit::Window> window;
    double hideAt = -1e300; // the distant past
    double fadeStartedAt = 0;
    dispatch::Timer timer;
};

} // namespace quorvel
