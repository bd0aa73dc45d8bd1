#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Quorvel/UI/InterfaceMemory.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Windows/Compositor.hpp"

namespace {

using namespace quorvel;
using viewkit::Rect;

/// The window server on virtual time, watched, with the times at which memory was released.
struct MemoryDesk : viewkit::Desk {
    MemoryDesk() {
        memory = InterfaceMemory::watch(server, loop, [this] { releases.push_back(loop->now()); });
    }

    /// A window whose content shows a square that fades in and out for ever, as the orb breathes.
    std::shared_ptr<viewkit::Window> breathing(Rect contentRect) {
        auto made = window(contentRect, viewkit::StyleMask::borderless);
        auto layer = std::make_shared<viewkit::Layer>();
        viewkit::Image square = viewkit::Image::make({40, 40}, 2);
        viewkit::Painter(square).fillRect({0, 0, 40, 40}, viewkit::Color::hex(0xFF0000));
        layer->contents = square;
        layer->contentsScale = 2;
        layer->bounds = {0, 0, 40, 40};
        layer->position = {20, 20};
        viewkit::KeyframeAnimation breath;
        breath.keyPath = "opacity";
        breath.values = {1, 0.2, 1};
        breath.duration = 2;
        breath.repeatForever = true;
        breath.removedOnCompletion = false;
        layer->addAnimation(breath, "breath");
        content(made).layers = {{layer, {40, 40, 40, 40}, {}, 1, 0}};
        content(made).onNeedsDisplay();
        return made;
    }

    std::vector<double> releases;
    std::shared_ptr<InterfaceMemory> memory;
};

TEST(InterfaceMemory, ReleasesOnceASecondAfterTheLastCloseOfABurst) {
    MemoryDesk desk;
    std::vector<std::shared_ptr<viewkit::Window>> windows;
    for (double x : {100.0, 400.0, 700.0})
        windows.push_back(desk.window({x, 300, 200, 100}));
    desk.loop->runUntilIdle();
    const double start = desk.loop->now();
    // A menu closes, then the popover it came from, then a window: 0.4 s apart, each sooner than the
    // release would come.
    for (const auto& window : windows) {
        window->close();
        desk.loop->advance(0.4);
    }
    EXPECT_TRUE(desk.releases.empty());
    desk.loop->advance(5);
    ASSERT_EQ(desk.releases.size(), 1u);
    EXPECT_NEAR(desk.releases[0], start + 0.8 + InterfaceMemory::releaseDelay, 1e-6);

    // A later close is answered again, once.
    windows[0]->orderFront();
    desk.loop->runUntilIdle();
    windows[0]->close();
    desk.loop->advance(5);
    EXPECT_EQ(desk.releases.size(), 2u);
}

TEST(InterfaceMemory, ACloseDuringAnAnimationIsAnsweredASecondAfterItsFramesStop) {
    // However the frames stop, the release comes a second later, once for every close that waited.
    struct Case {
        const char* name;
        std::function<void(MemoryDesk&, viewkit::Window& popover)> end;
    };
    const std::vector<Case> cases{
        {"the popover closes", [](MemoryDesk&, viewkit::Window& popover) { popover.close(); }},
        {"a window covers the popover",
         [](MemoryDesk& desk, viewkit::Window&) {
             desk.window({600, 200, 400, 300});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDesk desk;
        auto menu = desk.window({100, 300, 200, 100});
        auto popover = desk.breathing({700, 300, 200, 100});
        desk.loop->advance(0.1);
        ASSERT_TRUE(desk.server.compositor().isAnimating());
        // A menu closes while the popover's orb breathes: nothing is released between its frames.
        menu->close();
        desk.loop->advance(10);
        EXPECT_TRUE(desk.releases.empty());

        c.end(desk, *popover);
        desk.loop->runUntilIdle();
        ASSERT_FALSE(desk.server.compositor().isAnimating());
        const double stopped = desk.loop->now();
        desk.loop->advance(5);
        EXPECT_EQ(desk.releases, (std::vector<double>{stopped + InterfaceMemory::releaseDelay}));
    }
}

} // namespace
