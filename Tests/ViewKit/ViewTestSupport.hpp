#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Dispatch/VirtualRunLoop.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace viewkit::viewtest {

/// The text system over the source tree's fontconfig file, made once for the test program.
inline std::shared_ptr<TextSystem> textSystem() {
    static std::shared_ptr<TextSystem> shared = TextSystem::make(QUORVEL_FONTS_CONF);
    return shared;
}

inline Environment environment(double scale = 1, bool dark = false) {
    Environment environment;
    environment.textSystem = textSystem();
    environment.backingScale = scale;
    environment.dark = dark;
    return environment;
}

/// Where pictures go: $QUORVEL_SHEETS when set, else a folder under the temporary folder.
inline std::filesystem::path sheetsFolder() {
    const char* named = std::getenv("QUORVEL_SHEETS");
    std::filesystem::path folder = named && *named
                                       ? std::filesystem::path(named)
                                       : std::filesystem::temp_directory_path() / "quorvel-sheets";
    std::filesystem::create_directories(folder);
    return folder;
}

/// A label-addressable box: a filled rectangle of a fixed size.
inline View box(double width, double height, const std::string& label, Color color = Color::hex(0x336699)) {
    return ShapeView(Rectangle(), color).frame(width, height).accessibilityLabel(label);
}

/// The frames of the accessibility elements by label, in window coordinates.
inline std::map<std::string, Rect> framesByLabel(HostingView& host) {
    std::map<std::string, Rect> frames;
    for (const auto& element : host.accessibilityElements())
        frames.emplace(element.label, element.frame);
    return frames;
}

inline Event pointerEvent(EventType type, Point location) {
    Event event;
    event.type = type;
    event.locationInWindow = location;
    return event;
}

/// The pointer moved, pressed, dragged or released at a point in the window.
inline void move(HostingView& host, Point point) {
    host.mouseEvent(pointerEvent(EventType::mouseMoved, point));
}
inline void down(HostingView& host, Point point) {
    host.mouseEvent(pointerEvent(EventType::leftMouseDown, point));
}
inline void drag(HostingView& host, Point point) {
    host.mouseEvent(pointerEvent(EventType::leftMouseDragged, point));
}
inline void up(HostingView& host, Point point) {
    host.mouseEvent(pointerEvent(EventType::leftMouseUp, point));
}
/// A click as the owner makes it: there, pressed and released.
inline void click(HostingView& host, Point point) {
    move(host, point);
    down(host, point);
    up(host, point);
}

/// The accessibility element with the label; a test failure and an empty element without one.
inline AccessibilityElement element(HostingView& host, const std::string& label) {
    for (auto& element : host.accessibilityElements())
        if (element.label == label)
            return element;
    ADD_FAILURE() << "no element " << label;
    return {};
}

inline Event keyEvent(std::uint16_t keyCode, std::string characters, Modifiers modifiers = {}) {
    Event event;
    event.type = EventType::keyDown;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    event.modifiers = modifiers;
    return event;
}

} // namespace viewkit::viewtest
