#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

/// A titled window's usual style: a close and a minimise button.
inline constexpr StyleMask standard = StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable;

/// A content view that fills itself with one colour and records what the window tells it.
class FakeContent : public ContentView {
public:
    explicit FakeContent(Color fill = Color::hex(0x3366CC), Size fitting = {200, 100})
        : fill(fill), fitting(fitting) {}

    Size fittingSize() override { return fitting; }
    void setFrameSize(Size size) override { frameSize = size; }
    void draw(Painter& painter) override {
        ++draws;
        if (drawing)
            drawing(painter, frameSize);
        else
            painter.fillRect({0, 0, frameSize.width, frameSize.height}, fill);
    }
    bool mouseEvent(const Event& event) override {
        mouseEvents.push_back(event);
        return true;
    }
    bool keyEvent(const Event& event) override {
        keyEvents.push_back(event);
        return takesKeys;
    }
    std::vector<AccessibilityElement> accessibilityElements() override { return elements; }
    void attached(Window* attachedTo) override { window = attachedTo; }
    void windowStateChanged(const WindowState& state) override { states.push_back(state); }
    void collectLayers(std::vector<PlacedLayer>& out) override {
        out.insert(out.end(), layers.begin(), layers.end());
    }

    /// The kinds of the pointer events received, pressed and released ones only.
    std::vector<EventType> clicks() const {
        std::vector<EventType> kinds;
        for (const Event& event : mouseEvents) {
            if (event.isMouseDown() || event.isMouseUp())
                kinds.push_back(event.type);
        }
        return kinds;
    }

    Color fill;
    Size fitting;
    Size frameSize;
    std::function<void(Painter&, Size)> drawing;
    std::vector<Event> mouseEvents;
    std::vector<Event> keyEvents;
    std::vector<AccessibilityElement> elements;
    std::vector<PlacedLayer> layers;
    std::vector<WindowState> states;
    /// Whether it says it handled the keys it hears; otherwise the window may act on them itself.
    bool takesKeys = true;
    Window* window = nullptr;
    int draws = 0;
};

/// The owner's hand on the simulated Mac: the pointer travels to a screen point, buttons and keys go
/// down and up, all as the owner's input through `SimInput` (counted in the idle readings, seen by hot
/// keys and event taps first), so a window server that follows that input gets what passes them.
struct OwnerHand {
    void moveTo(Point at) { input.ownerMoveTo(server.globalPoint(at)); }
    /// The button goes down at the point, the pointer travelling there first unless it is there.
    void press(Point at, MouseButton button = MouseButton::left, Modifiers modifiers = {}) {
        travelTo(at);
        input.ownerButton(macButton(button), true, modifiers.flags());
    }
    void release(Point at, MouseButton button = MouseButton::left, Modifiers modifiers = {}) {
        travelTo(at);
        input.ownerButton(macButton(button), false, modifiers.flags());
    }
    void click(Point at, MouseButton button = MouseButton::left, Modifiers modifiers = {}) {
        press(at, button, modifiers);
        input.ownerButton(macButton(button), false, modifiers.flags());
    }
    /// A key goes down and up with the modifiers held and the characters it types.
    void key(std::uint16_t keyCode, const std::string& characters, Modifiers modifiers = {}) {
        input.ownerKey(keyCode, true, modifiers.flags(), characters);
        input.ownerKey(keyCode, false, modifiers.flags(), characters);
    }
    /// Clicks the centre of what `WindowServer::clickableTarget` finds for the label; false when nothing.
    bool clickLabel(std::string_view label) {
        const auto target = server.clickableTarget(label);
        if (target)
            click(target->frame.center());
        return target.has_value();
    }

    void travelTo(Point at) {
        if (server.globalPoint(at) != server.displays()->cursorLocation())
            moveTo(at);
    }
    static macsim::MouseButton macButton(MouseButton button) {
        return button == MouseButton::right ? macsim::MouseButton::right : macsim::MouseButton::left;
    }

    WindowServer& server;
    macsim::SimInput& input;
};

/// The simulated laptop (1440 × 900 points at 2x, a 25-point menu bar, a 70-point Dock) with a window
/// server that follows its input, on virtual time, the wall clock at Wed 16 Dec 2026 15:42 UTC, the
/// clock in en_US and UTC.
struct Desk {
    explicit Desk(std::shared_ptr<TextSystem> text = nullptr)
        : server(loop, world.displays, world.workspaceNotifications, std::move(text)) {
        server.followInput(world.input);
    }

    /// The owner's hand on this laptop.
    OwnerHand owner() { return {server, *world.input}; }

    /// A window with a fake content view, ordered front.
    std::shared_ptr<Window> window(Rect contentRect, StyleMask style = StyleMask::titled,
                                   Color fill = Color::hex(0x3366CC)) {
        auto made = server.makeWindow(contentRect, style);
        made->setContentView(std::make_shared<FakeContent>(fill));
        made->orderFront();
        return made;
    }
    static FakeContent& content(const std::shared_ptr<Window>& window) {
        return static_cast<FakeContent&>(*window->contentView());
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop =
        std::make_shared<dispatch::VirtualRunLoop>(0, dispatch::Date::fromUnix(1797435720));
    macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
    WindowServer server;
};

/// Installs a session event tap that swallows the left button's presses and releases, as the motion
/// guard swallows the owner's first click; its port, to remove it.
inline macsim::MachPort swallowLeftClicks(macsim::SimInput& input) {
    auto swallow = [](macsim::EventTapProxy, macsim::EventType type, const macsim::Event& event,
                      void*) -> std::optional<macsim::Event> {
        if (type == macsim::EventType::leftMouseDown || type == macsim::EventType::leftMouseUp)
            return std::nullopt;
        return event;
    };
    auto tap = input.tapCreate(macsim::EventTapLocation::sessionEventTap,
                               macsim::EventTapPlacement::headInsertEventTap,
                               macsim::EventTapOptions::defaultTap, ~macsim::EventMask{0}, swallow, nullptr);
    input.runLoopAddSource(*input.machPortCreateRunLoopSource(*tap));
    return *tap;
}

} // namespace viewkit
