/*
 * Follows Tab navigation from a local event monitor: each event goes through decide, and handle
 * stores only a changed value in the shared flag. install adds the monitor once.
 */
#include "Quorvel/UI/KeyboardNavigation.hpp"

#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

KeyboardNavigation& KeyboardNavigation::shared() {
    static KeyboardNavigation instance;
    return instance;
}

// Examples: off, then Tab gives true; on, then Tab gives none; off, then a click gives none; on,
// then a letter key gives none; on, then a click gives false.
std::optional<bool> KeyboardNavigation::decide(bool active, const Event& event) {
    bool tab = event.kind == Event::Kind::keyDown && event.keyCode == tabKeyCode;
    if (active == tab)
        return std::nullopt;
    if (event.kind == Event::Kind::keyDown && !tab)
        return std::nullopt;
    return tab;
}

void KeyboardNavigation::install(const Installer& installer) {
    // Does nothing when a monitor is already in place or the installer is empty.
    if (monitor || !installer)
        return;
    // The monitor is never removed: the flag it changes outlives it, as the shared one lives as long
    // as the process.
    monitor = installer([this](const Event& event) { handle(event); });
}

void KeyboardNavigation::handle(const Event& event) {
    if (auto next = decide(active.get(), event))
        active.set(*next);
}

void KeyboardNavigation::install(viewkit::WindowServer& server) {
    install([&server](Handler handler) -> std::any {
        using viewkit::EventType;
        const auto mask = viewkit::EventMask::of(EventType::leftMouseDown) |
                          viewkit::EventMask::of(EventType::rightMouseDown) |
                          viewkit::EventMask::of(EventType::keyDown);
        // Returning the event unchanged lets it still reach the application's controls.
        return server.addLocalMonitor(mask, [handler](const viewkit::Event& event) {
            Event heard;
            // The mask lets only these three types through, so anything else counts as a key
            // press.
            heard.kind = event.type == EventType::leftMouseDown    ? Event::Kind::leftMouseDown
                         : event.type == EventType::rightMouseDown ? Event::Kind::rightMouseDown
                                                                   : Event::Kind::keyDown;
            heard.keyCode = event.keyCode;
            handler(heard);
            return std::optional<viewkit::Event>(event);
        });
    });
}

} // namespace quorvel
