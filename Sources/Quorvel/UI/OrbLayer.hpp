#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "Quorvel/UI/ColorScheme.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/OrbBreath.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Layers/KeyframeAnimation.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/PlatformView.hpp"

namespace quorvel {

/// One of the orb's soft layers, breathing: its picture from the cache in an image layer that the
/// compositor animates with endless key-frame loops, so nothing is drawn per frame in the view. Every
/// layer given the same `start` breathes in step.
struct OrbLayer {
    OrbBreath::Part part = OrbBreath::Part::halo;
    ColorScheme scheme = ColorScheme::light;
    /// The moment the breath cycle starts: before it the layer holds its first key frame.
    Date start;

    /// Always 220 × 220 points, whatever is offered; the picture may spill over it.
    viewkit::View body() const;
};

/// The persistent object of an `OrbLayer`: an own layer that does not clip, with the image layer in
/// it. It renders and installs its loops only when the part, scheme, start or backing scale changed.
/// While its window is ordered out the image layer holds no picture, so the art can go.
class OrbLayerView final : public viewkit::PlatformObject, public std::enable_shared_from_this<OrbLayerView> {
public:
    static constexpr double side = 220;
    static constexpr double cycle = OrbBreath::period;
    /// The wave is rendered with more pixels so that it stays sharp while its breath scales it up.
    static constexpr double waveOversampling = 1.81;

    /// What the image layer shows and animates.
    struct Shown {
        OrbBreath::Part part = OrbBreath::Part::halo;
        ColorScheme scheme = ColorScheme::light;
        Date start;
        double scale = 1;

        bool operator==(const Shown&) const = default;
    };

    /// `start` is the moment the view is made.
    explicit OrbLayerView(Date start) : start(start) { root->sublayers.push_back(content); }

    /// The layer's inputs from the view, before it refreshes.
    void set(OrbBreath::Part newPart, ColorScheme newScheme, Date newStart);
    OrbBreath::Part currentPart() const { return part; }
    const std::optional<Shown>& shown() const { return showing; }
    const std::shared_ptr<viewkit::Layer>& imageLayer() const { return content; }
    /// One line for the benchmark: "<part> <w>×<h> pt, <n> lit px: opacity <o> (curve <c>), scale <s>
    /// (curve <c>)".
    std::string probe() const;

    /// A loop of evenly spaced samples over one breath: 4 s, repeating forever, the first value held
    /// before `begin` (media time), straight lines between samples, kept when done.
    static viewkit::KeyframeAnimation loop(std::string keyPath, std::vector<double> values, double begin);

    // PlatformObject
    void update(const viewkit::Environment& environment) override;
    void didMoveToWindow(viewkit::Window* window) override;
    void windowStateChanged(const viewkit::WindowState& state) override;
    void backingScaleChanged() override;
    void layout(viewkit::Rect frame) override;
    viewkit::Size sizeThatFits(const viewkit::Proposal&) override { return {side, side}; }
    std::vector<std::shared_ptr<viewkit::Layer>> layers() const override { return {root}; }

private:
    void refresh();
    viewkit::Size boundsSize() const;

    OrbBreath::Part part = OrbBreath::Part::halo;
    ColorScheme scheme = ColorScheme::light;
    Date start;
    std::optional<Shown> showing;
    std::shared_ptr<viewkit::Layer> root = std::make_shared<viewkit::Layer>();
    std::shared_ptr<viewkit::Layer> content = std::make_shared<viewkit::Layer>();
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::shared_ptr<viewkit::TextSystem> text;
};

} // namespace quorvel
