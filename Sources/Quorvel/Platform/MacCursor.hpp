#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MacSim/SimEngineWorld.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

namespace quorvel {

/// Where the cursor is, which display holds it, the part of that display free of menu bar and Dock,
/// whether full-screen content shows there, and whether a synthetic scroll is allowed over the window
/// under it. Every call reads the system afresh; nothing is logged, a missing answer is the engine's to
/// judge.
class MacCursor final : public CursorReader {
public:
    explicit MacCursor(const macsim::SimEngineWorld& system);

    std::optional<ScreenPoint> position() override;
    std::optional<ScreenRect> displayBounds(ScreenPoint containing) override;
    std::optional<ScreenRect> safeArea(ScreenPoint containing) override;
    bool isFullScreenContent(ScreenPoint at) override;
    /// May block for about 0.65 s while a slow browser is asked for its window's title.
    bool canScroll(ScreenPoint at) override;

private:
    std::optional<std::string> title(macsim::ProcessID pid, const ScreenRect& bounds);

    std::shared_ptr<macsim::SimInput> input;
    std::shared_ptr<macsim::SimDisplays> displays;
    std::shared_ptr<macsim::SimWindows> windows;
    std::shared_ptr<macsim::SimApplications> applications;
    std::shared_ptr<macsim::SimUptimeClock> clock;
};

} // namespace quorvel
