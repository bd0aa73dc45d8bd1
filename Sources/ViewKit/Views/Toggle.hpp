#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/View.hpp"

namespace viewkit {

/// What a toggle style arranges: the toggle's label, its value, and the switch itself.
struct ToggleConfiguration {
    View label;
    bool isOn = false;
    std::function<void(bool)> setOn;
    /// The platform's switch for this toggle, named by the label for accessibility.
    View switchView;
};

/// How a toggle is laid out: the switch alone (its label names it for accessibility only), the
/// label at the leading edge with the switch at the trailing edge, or a style of one's own.
class ToggleStyle {
public:
    using Body = std::function<View(const ToggleConfiguration&)>;

    static ToggleStyle switchStyle();
    /// The label, a flexible space of at least 12 points, then the switch, centred vertically.
    static ToggleStyle switchRow();
    ToggleStyle(Body body) : body(std::move(body)) {}

    View makeBody(const ToggleConfiguration& configuration) const;

private:
    Body body;
};

/// A switch showing `isOn`; a click or Space calls `set` with the other value. Its size is the given
/// control size, else the environment's.
View Toggle(View label, bool isOn, std::function<void(bool)> set,
            ToggleStyle style = ToggleStyle::switchStyle(), std::optional<ControlSize> size = std::nullopt);
View Toggle(std::string title, bool isOn, std::function<void(bool)> set,
            ToggleStyle style = ToggleStyle::switchStyle(), std::optional<ControlSize> size = std::nullopt);

} // namespace viewkit
