#include "Quorvel/UI/KeyboardNavigation.hpp"

namespace quorvel {

KeyboardNavigation& KeyboardNavigation::shared() {
    static KeyboardNavigation instance;
    return instance;
}

std::optional<bool> KeyboardNavigation::decide(bool active, const Event& event) {
    bool tab = event.kind == Event::Kind::keyDown && event.keyCode == tabKeyCode;
    if (active == tab)
        return std::nullopt;
    if (event.kind == Event::Kind::keyDown && !tab)
        return std::nullopt;
    return tab;
}

void KeyboardNavigation::install(const Installer& installer) {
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

} // namespace quorvel
