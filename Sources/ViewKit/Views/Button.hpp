#pragma once

#include <functional>
#include <string>

#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/View.hpp"

namespace viewkit {

/// What a button style draws from: the button's label and its state.
struct ButtonConfiguration {
    View label;
    /// The pointer went down on the button and is still inside it.
    bool isPressed = false;
    bool isHovered = false;
    /// The button has keyboard focus.
    bool isFocused = false;
    bool isEnabled = true;
    /// Return presses it: the window's default button.
    bool isDefault = false;
    Environment environment;
};

/// How a button looks: the platform's plain, bordered (push button, at the environment's control
/// size), bordered prominent (filled with the tint) and link styles, or a style of one's own.
class ButtonStyle {
public:
    using Body = std::function<View(const ButtonConfiguration&)>;
    enum class Kind { plain, bordered, borderedProminent, link, custom };

    static ButtonStyle plain() { return ButtonStyle(Kind::plain); }
    static ButtonStyle bordered() { return ButtonStyle(Kind::bordered); }
    static ButtonStyle borderedProminent() { return ButtonStyle(Kind::borderedProminent); }
    static ButtonStyle link() { return ButtonStyle(Kind::link); }
    /// A style of one's own: the body for each configuration. Keyboard focus is shown by a ring
    /// around the body's content shape (or its frame) unless the button disables the focus effect.
    ButtonStyle(Body body) : kind(Kind::custom), body(std::move(body)) {}

    Kind styleKind() const { return kind; }
    View makeBody(const ButtonConfiguration& configuration) const;

private:
    explicit ButtonStyle(Kind kind) : kind(kind) {}
    Kind kind;
    Body body;
};

/// A button: `action` runs when the pointer is released inside it, when Space is pressed while it
/// has focus, or when its keyboard shortcut is typed.
View Button(View label, std::function<void()> action, ButtonStyle style = ButtonStyle::bordered());
View Button(std::string title, std::function<void()> action, ButtonStyle style = ButtonStyle::bordered());

} // namespace viewkit
