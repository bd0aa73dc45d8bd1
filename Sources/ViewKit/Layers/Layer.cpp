/*
 * Keeps a layer's animations by key in the order they were added, and stacks them into presented
 * values. Each animation on a key path takes the previous one's result as its model value. A layer
 * counts as animating while any of its own animations, or any sublayer's, can still change.
 */
#include "ViewKit/Layers/Layer.hpp"

#include <algorithm>

namespace viewkit {

void Layer::addAnimation(KeyframeAnimation animation, std::string key) {
    // Removing first keeps a key listed only once and moves a replaced animation to the end, so it
    // is applied last.
    removeAnimation(key);
    byKey.insert_or_assign(key, std::move(animation));
    addedOrder.push_back(std::move(key));
}

void Layer::removeAnimation(const std::string& key) {
    byKey.erase(key);
    std::erase(addedOrder, key);
}

void Layer::removeAllAnimations() {
    byKey.clear();
    addedOrder.clear();
}

double Layer::presentationValue(const std::string& keyPath, double modelValue, double mediaTime) const {
    double value = modelValue;
    for (const auto& key : addedOrder) {
        // at() finds the key because all three mutators keep addedOrder and byKey holding the same
        // keys.
        const KeyframeAnimation& animation = byKey.at(key);
        if (animation.keyPath == keyPath)
            value = animation.valueAt(mediaTime, value);
    }
    return value;
}

double Layer::presentationOpacity(double mediaTime) const {
    return presentationValue("opacity", opacity, mediaTime);
}

double Layer::presentationScale(double mediaTime) const {
    return presentationValue("transform.scale", scale, mediaTime);
}

bool Layer::isAnimating(double mediaTime) const {
    auto running = [&](const auto& entry) { return entry.second.isRunningOrPending(mediaTime); };
    if (std::any_of(byKey.begin(), byKey.end(), running))
        return true;
    // Recurses through the sublayers, skipping null ones.
    return std::any_of(sublayers.begin(), sublayers.end(),
                       [&](const auto& layer) { return layer && layer->isAnimating(mediaTime); });
}

} // namespace viewkit
