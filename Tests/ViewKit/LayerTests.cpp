/*
 * Tests check how a keyframe animation turns a time into a value, and how a layer picks
 * presentation values from its animations and reports whether it is animating. The helper builds
 * opacity animations. The first test sweeps times against the fill, removal and repeat flags. The
 * second adds, replaces and removes animations by key. The third checks that a sublayer's
 * animation counts for its root.
 */
#include <string>

#include <gtest/gtest.h>

#include "ViewKit/Layers/Layer.hpp"

namespace viewkit {
namespace {

// Builds an animation of the "opacity" key path whose values spread evenly over `duration` from
// `begin`; every other field keeps the KeyframeAnimation defaults.
KeyframeAnimation animation(std::vector<double> values, double duration, double begin) {
    KeyframeAnimation made;
    made.keyPath = "opacity";
    made.values = std::move(values);
    made.duration = duration;
    made.beginTime = begin;
    return made;
}

TEST(KeyframeAnimation, ValuesBeforeAtBetweenAndAfterTheKeys) {
    // Values 0, 1, 0.5 over 4 s from time 10: keys at 10, 12 and 14. The model value is 0.3.
    const auto plain = animation({0, 1, 0.5}, 4, 10);
    auto filled = plain;
    filled.fillBackwards = true;
    auto kept = plain;
    kept.removedOnCompletion = false;
    auto repeating = plain;
    repeating.repeatForever = true;
    repeating.fillBackwards = true;
    struct Case {
        const char* name;
        KeyframeAnimation animation;
        double time, expected;
    };
    // Worked values. At 11 the time is halfway from 0 to 1, giving 0.5. At 13.5 it is 1.5 of the 2
    // seconds from 1 to 0.5, giving 1 − 0.5·0.75 = 0.625. At 15 a repeating animation is 1 s into
    // its second 4-s cycle, giving 0.5 again. At 10 + 402 it is 2 s into cycle 100, on the key 1.
    const Case cases[] = {
        {"before, no fill", plain, 9.9, 0.3},
        {"before, filled", filled, 9.9, 0},
        {"first key", plain, 10, 0},
        {"between the first keys", plain, 11, 0.5},
        {"second key", plain, 12, 1},
        {"between the last keys", plain, 13.5, 0.625},
        {"just before the end", plain, 13.999999, 0.5},
        {"the end, removed", plain, 14, 0.3},
        {"after, removed", plain, 20, 0.3},
        {"the end, kept", kept, 14, 0.5},
        {"after, kept", kept, 20, 0.5},
        {"repeat: second cycle", repeating, 15, 0.5},
        {"repeat: a later cycle's key", repeating, 10 + 4 * 100 + 2, 1},
        {"repeat: before begin, filled", repeating, 3, 0},
        {"one value", animation({0.7}, 4, 10), 12, 0.7},
        {"no values", animation({}, 4, 10), 12, 0.3},
        {"no duration, after begin", animation({0, 1}, 0, 10), 10, 0.3},
    };
    // The second argument 0.3 is the model value, which is shown wherever no animation applies.
    // The 1e-6 tolerance lets 13.999999 still read as 0.5.
    for (const auto& c : cases)
        EXPECT_NEAR(c.animation.valueAt(c.time, 0.3), c.expected, 1e-6) << c.name;
}

TEST(Layer, PresentationValuesFollowTheAnimationsOfTheirKeyPath) {
    Layer layer;
    layer.opacity = 0.4;
    layer.scale = 1;
    auto breath = animation({0.2, 1}, 4, 100);
    breath.repeatForever = true;
    layer.addAnimation(breath, "breath.opacity");
    auto grow = animation({1, 2}, 4, 100);
    grow.keyPath = "transform.scale";
    layer.addAnimation(grow, "breath.scale");

    EXPECT_DOUBLE_EQ(layer.presentationOpacity(99), 0.4); // not begun, no fill: the model value
    // At 102 the breath is 2 of 4 s in: 0.2 + 0.8·0.5 = 0.6.
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(102), 0.6);
    // At 101 the grow is a quarter through: 1 + 1·0.25 = 1.25.
    EXPECT_DOUBLE_EQ(layer.presentationScale(101), 1.25);
    EXPECT_DOUBLE_EQ(layer.presentationScale(105), 1); // ended and removed: the model scale
    // The repeating breath keeps the layer animating at any later time.
    EXPECT_TRUE(layer.isAnimating(10000));

    // The same key replaces; a later animation of the same key path wins while it runs.
    auto fade = animation({0, 0}, 1, 200);
    layer.addAnimation(fade, "fade");
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(200.5), 0);
    // At 201.5 the 1-s fade has ended and been removed, so the breath shows again. It is 101.5 s
    // past its begin, which is 1.5 s into a 4-s cycle: 0.2 + 0.8·0.375.
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(201.5), 0.2 + 0.8 * 0.375);
    layer.addAnimation(animation({0.9, 0.9}, 4, 0), "breath.opacity");
    // Adding under the existing key "breath.opacity" replaced that animation, so the count stays
    // at three.
    EXPECT_EQ(layer.animations().size(), 3u);
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(1), 0.9);
    // At 300 nothing runs: the new breath ended at 4, the grow at 104 and the fade at 201.
    EXPECT_FALSE(layer.isAnimating(300));

    layer.removeAllAnimations();
    EXPECT_TRUE(layer.animations().empty());
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(1), 0.4);
}

TEST(Layer, AnimatesWhileItOrALayerBelowHasAnAnimationToRun) {
    auto root = std::make_shared<Layer>();
    auto child = std::make_shared<Layer>();
    root->sublayers.push_back(child);
    EXPECT_FALSE(root->isAnimating(0));
    child->addAnimation(animation({0, 1}, 2, 10), "fade");
    // The child's animation begins only at 10, yet a pending animation already counts as
    // animating.
    EXPECT_TRUE(root->isAnimating(5));  // will run
    EXPECT_TRUE(root->isAnimating(11)); // runs
    // At 12 the 2-s animation from 10 has ended.
    EXPECT_FALSE(root->isAnimating(12));
}

} // namespace
} // namespace viewkit
