#pragma once

// What tests of window content ask of a hosted tree: its accessibility elements by label, presses of
// the controls among them, and keys typed into it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ViewKit/Views/Event.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace quorvel::uitest {

/// The first element with this label that is not plain text (a control, picture or group), else the
/// first text with it; none when nothing carries the label.
inline std::optional<viewkit::AccessibilityElement> element(viewkit::HostingView& host,
                                                            const std::string& label) {
    std::optional<viewkit::AccessibilityElement> text;
    for (auto& candidate : host.accessibilityElements()) {
        if (candidate.label != label)
            continue;
        if (candidate.role != viewkit::AccessibilityRole::staticText)
            return candidate;
        if (!text)
            text = candidate;
    }
    return text;
}

inline bool has(viewkit::HostingView& host, const std::string& label) {
    return element(host, label).has_value();
}

/// Every label in the tree, in order.
inline std::vector<std::string> labels(viewkit::HostingView& host) {
    std::vector<std::string> all;
    for (const auto& candidate : host.accessibilityElements())
        all.push_back(candidate.label);
    return all;
}

/// Clicks the control with this label as the pointer would; fails the test when there is none.
inline void click(viewkit::HostingView& host, const std::string& label) {
    auto found = element(host, label);
    ASSERT_TRUE(found) << "nothing labelled " << label;
    found->press();
}

/// Opens the pop-up menu labelled `label` and chooses the item `item` in it.
inline void choose(viewkit::HostingView& host, const std::string& label, const std::string& item) {
    click(host, label);
    ASSERT_TRUE(host.pendingMenu()) << "no menu from " << label;
    EXPECT_TRUE(host.chooseMenuItem(item)) << item;
}

/// Types one key: Return, Escape or a plain character.
inline bool type(viewkit::HostingView& host, std::uint16_t keyCode, std::string characters) {
    viewkit::Event event;
    event.type = viewkit::EventType::keyDown;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    return host.keyEvent(event);
}
inline bool typeReturn(viewkit::HostingView& host) {
    return type(host, viewkit::KeyCode::returnKey, "\r");
}
inline bool typeEscape(viewkit::HostingView& host) {
    return type(host, viewkit::KeyCode::escape, "\x1b");
}

} // namespace quorvel::uitest
