#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>

#include "Dispatch/RunLoop.hpp"
#include "ViewKit/Graphics/Font.hpp"
#include "ViewKit/Graphics/TextSpec.hpp"
#include "ViewKit/Views/Style.hpp"

namespace viewkit {

class TextSystem;

enum class ControlSize { mini, small, regular, large };

/// A typed name for a value the application keeps in the environment, with the value read when
/// nobody set one.
template <class T> struct EnvironmentKey {
    std::string name;
    T defaultValue{};
};

/// What a view sees of its surroundings. Handed down the tree; modifiers change it for a subtree.
struct Environment {
    bool dark = false;
    bool increasedContrast = false;
    bool reduceMotion = false;
    /// The accent of controls: switches that are on, selected segments, default buttons.
    Style tint = SemanticColor::systemAccent;
    /// What text and template images are drawn in.
    Style foreground = SemanticColor::primary;
    Font font = Font::style(TextStyle::body);
    TextAlignment multilineTextAlignment = TextAlignment::leading;
    /// False inside a disabled part of the tree: controls there neither act nor take focus.
    bool enabled = true;
    /// True inside the control that has keyboard focus.
    bool isFocused = false;
    /// The run loop's time when the tree was built.
    double now = 0;
    double backingScale = 1;
    ControlSize controlSize = ControlSize::regular;
    /// Full keyboard access is on in the system.
    bool keyboardNavigation = false;
    /// Lays out and measures text; the host's.
    std::shared_ptr<TextSystem> textSystem;
    /// The run loop the host builds on: views' timers and posted work go there.
    std::shared_ptr<dispatch::RunLoop> runLoop;
    /// The application's own values, by key name.
    std::map<std::string, std::any> values;

    template <class T> T operator[](const EnvironmentKey<T>& key) const {
        auto found = values.find(key.name);
        if (found == values.end())
            return key.defaultValue;
        auto value = std::any_cast<T>(&found->second);
        return value ? *value : key.defaultValue;
    }
    template <class T> void set(const EnvironmentKey<T>& key, T value) {
        values[key.name] = std::move(value);
    }

    /// A semantic colour resolved here.
    Color color(SemanticColor semantic) const { return resolve(semantic, *this); }
};

} // namespace viewkit
