#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Layers/KeyframeAnimation.hpp"

namespace viewkit {

/// A picture the compositor draws: model values (what it shows when nothing animates) and
/// animations that change opacity or scale over media time. Shared by `std::shared_ptr`.
class Layer {
public:
    std::optional<Image> contents;
    /// Pixels per point of `contents`.
    double contentsScale = 1;
    Rect bounds;
    /// The centre, in the parent's coordinates (points).
    Point position;
    double opacity = 1;
    double scale = 1;
    std::vector<std::shared_ptr<Layer>> sublayers;

    /// Adds the animation under `key`, replacing one with the same key.
    void addAnimation(KeyframeAnimation animation, std::string key);
    void removeAllAnimations();
    void removeAnimation(const std::string& key);
    const std::map<std::string, KeyframeAnimation>& animations() const { return byKey; }

    /// The values shown at `mediaTime`: the model value with the animations of that key path applied
    /// in the order they were added (a later one wins while it runs).
    double presentationOpacity(double mediaTime) const;
    double presentationScale(double mediaTime) const;
    /// Whether an animation of this layer or of one below it is running or will run.
    bool isAnimating(double mediaTime) const;

private:
    double presentationValue(const std::string& keyPath, double modelValue, double mediaTime) const;

    std::map<std::string, KeyframeAnimation> byKey;
    std::vector<std::string> addedOrder;
};

} // namespace viewkit
