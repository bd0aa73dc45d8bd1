// A pop-up menu over a window of text: what opening it costs until its first picture is drawn, and
// what a frame of the compositor costs while it is open and a layer animates behind it. On virtual
// time, so that only the drawing is measured.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Windows/Compositor.hpp"
#include "ViewKit/Windows/Menu.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace viewkit;

/// Lines of text on white, with a square that breathes under where the menu opens.
class TextPage : public ContentView {
public:
    TextPage(std::shared_ptr<TextSystem> text, std::shared_ptr<Layer> layer)
        : text(std::move(text)), layer(std::move(layer)) {}

    Size fittingSize() override { return size; }
    void setFrameSize(Size frameSize) override { size = frameSize; }
    void draw(Painter& painter) override {
        painter.fillRect({0, 0, size.width, size.height}, Color::white(1));
        auto line = text->layout(TextSpec::plain("the Mac stays awake · Auto · 20%", Font::system(13)));
        for (double y = 4; y < size.height; y += 17)
            painter.drawText(*line, {6, y}, Color::white(0));
    }
    bool mouseEvent(const Event&) override { return true; }
    bool keyEvent(const Event&) override { return false; }
    std::vector<AccessibilityElement> accessibilityElements() override { return {}; }
    void attached(Window*) override {}
    void collectLayers(std::vector<PlacedLayer>& out) override {
        out.push_back({layer, {140, 80, 40, 40}, {}, 1, 0});
    }

private:
    std::shared_ptr<TextSystem> text;
    std::shared_ptr<Layer> layer;
    Size size;
};

struct Desk {
    Desk() {
        Image square = Image::make({40, 40}, 2);
        Painter(square).fillRect({0, 0, 40, 40}, Color::hex(0xFF0000));
        layer->contents = square;
        layer->contentsScale = 2;
        layer->bounds = {0, 0, 40, 40};
        layer->position = {20, 20};
        KeyframeAnimation breath;
        breath.keyPath = "opacity";
        breath.values = {1, 0.2, 1};
        breath.duration = 2;
        breath.repeatForever = true;
        breath.removedOnCompletion = false;
        layer->addAnimation(breath, "breath");
        window = server.makeWindow({200, 300, 520, 300}, StyleMask::titled);
        window->setContentView(std::make_shared<TextPage>(text, layer));
        window->orderFront();
        for (const char* title : {"Never", "1 hour", "2 hours", "4 hours", "8 hours"})
            menu->addItem({title, [] {}});
        loop->runUntilIdle();
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    std::shared_ptr<TextSystem> text = TextSystem::make(QUORVEL_FONTS_CONF);
    WindowServer server{loop, world.displays, world.workspaceNotifications, text};
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    std::shared_ptr<Window> window;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
};

/// Opening the menu over the text until its picture is drawn, then closing it.
void BM_MenuOpen(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) {
        desk.menu->popUp(desk.server, 2, {330, 450});
        desk.loop->runUntilIdle();
        benchmark::DoNotOptimize(desk.menu->menuWindow()->picture().generation);
        desk.menu->cancelTracking();
    }
}
BENCHMARK(BM_MenuOpen)->Unit(benchmark::kMillisecond);

/// A frame of the compositor while the menu is open over the breathing square.
void BM_FrameWithMenuOpen(benchmark::State& state) {
    Desk desk;
    desk.menu->popUp(desk.server, 2, {330, 450});
    desk.loop->runUntilIdle();
    const auto before = desk.server.compositor().frameCount();
    for (auto _ : state)
        desk.loop->advance(desk.server.compositor().frameInterval());
    state.counters["frames/iteration"] = benchmark::Counter(
        double(desk.server.compositor().frameCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["menu pictures"] = double(desk.menu->menuWindow()->picture().generation);
}
BENCHMARK(BM_FrameWithMenuOpen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
