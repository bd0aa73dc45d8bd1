#pragma once

#include <string>

#include "ViewKit/Views/Event.hpp"

namespace viewkit {

/// A key that presses a button from anywhere in its window: a character and the modifiers held.
struct KeyEquivalent {
    /// What the key types: a lower-case letter, a digit or punctuation, "\r" for Return, "\x1b" for
    /// Escape.
    std::string key;
    Modifiers modifiers;

    /// Return: the window's default button.
    static KeyEquivalent defaultAction() { return {"\r", {}}; }
    /// Escape: the window's cancel button.
    static KeyEquivalent cancelAction() { return {"\x1b", {}}; }
    static KeyEquivalent command(std::string key) { return {std::move(key), Modifiers{.command = true}}; }

    /// Whether a key-down event types this equivalent. Shift is part of the character, so it is not
    /// compared; the other modifiers must match.
    bool matches(const Event& event) const;

    bool operator==(const KeyEquivalent&) const = default;
};

} // namespace viewkit
