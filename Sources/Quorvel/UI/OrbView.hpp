#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/UI/ColorScheme.hpp"
#include "Quorvel/UI/OrbMotion.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/OrbBreath.hpp"
#include "ViewKit/Color.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/TimingCurve.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The orb: a green ball that breathes while the application runs and can be seen, a grey one when
/// it is paused, locked or stopped, a ring that fills before visible cursor movement starts, and in
/// its centre the running time or an icon. It takes no input of its own but hover; a button with
/// `OrbButtonStyle` makes it pressable.
struct OrbView {
    enum class Look { running, paused, locked, stopped };
    /// How the orb is drawn.
    enum class Mode { highContrast, still, breathing };
    /// The ring's fill (0…1, clockwise from the top) and opacity.
    struct RingState {
        double progress = 0;
        double opacity = 0;
        bool operator==(const RingState&) const = default;
    };

    static constexpr double side = 136;
    static constexpr double drawingSide = 220;
    static constexpr double ballSide = 100;
    static constexpr double ringSide = 118;
    static constexpr double focusRingDiameter = 130;
    static constexpr double hitInset = 18;
    static constexpr double pressedScale = 0.96;
    static constexpr double hoverScale = 1.03;
    /// The ring fills over this long before its end, then fades over `ringFade`.
    static constexpr double ringFill = 2.5;
    static constexpr double ringFade = 0.3;
    /// The most redraws a second the filling ring asks for.
    static constexpr double ringRedrawRate = 30;
    static constexpr viewkit::TimingCurve snappy{0.2, 0, 0, 1};
    static constexpr viewkit::TimingCurve brighten{0.05, 0.7, 0.1, 1};

    /// When true the orb breathes even where nobody can see it: the benchmark's off-screen run.
    static inline bool benchMotion = false;

    Look look = Look::running;
    /// Shown in the centre while running (the running time).
    std::string label;
    bool pressed = false;
    /// When visible cursor movement is due to start.
    std::optional<Date> motionStartsAt;
    /// The orb's animated state; none keeps one for the orb's place in the tree, made when it first
    /// appears there.
    std::shared_ptr<OrbMotion> motion;

    OrbView(Look look, std::string label, bool pressed = false,
            std::optional<Date> motionStartsAt = std::nullopt, std::shared_ptr<OrbMotion> motion = nullptr)
        : look(look), label(std::move(label)), pressed(pressed), motionStartsAt(motionStartsAt),
          motion(std::move(motion)) {}

    /// A 136 × 136 stack (its 220-point drawings spill over it) that takes the pointer only on its
    /// ball; hidden from accessibility, which the button around it speaks for.
    viewkit::View body() const;

    // The pictures. Those without a scheme read it from the environment they are drawn in.

    /// One soft layer at its natural size: ambient 220 × 160, halo 205, glow 172, wave 118.
    static viewkit::View part(OrbBreath::Part part, ColorScheme scheme);
    /// k² × (3 − 2k): 0, 0.5 and 1 at 0, 0.5 and 1.
    static double smoothstep(double k);
    /// The ball's gradient stops (inner, middle, rim) for a level.
    static std::array<viewkit::Color, 3> sphereStops(double k, ColorScheme scheme);
    /// The ball for a level k in 0…1, 100 × 100.
    static viewkit::View sphere(double k, bool running);
    /// The still orb for a breath value, 220 × 220: ambient light, halo, glow, the wave when given,
    /// and the ball, faded in by `level`.
    static viewkit::View drawing(double breath, std::optional<OrbBreath::Wave> wave, double level,
                                 bool running);
    /// The flat disc of Increase Contrast, 100 × 100.
    static viewkit::View highContrastOrb(bool running);
    /// The ring, 118 × 118, filled clockwise from the top; it takes no input.
    static viewkit::View ring(double progress, double opacity);

    /// Which drawing the orb shows.
    static Mode mode(bool increasedContrast, bool running, bool reduceMotion, bool seen);
    /// The ring at `at` for a ring ending at `ringEnd`; none without a ring, before it began 2.5 s
    /// before its end, or more than 0.3 s after its end.
    static std::optional<RingState> ringState(std::optional<Date> ringEnd, Date at);
    /// The same for the orb's motion.
    std::optional<RingState> ringState(Date at) const;
};

/// A button style that draws the button as an orb: the style's look, label and movement start, and
/// the button's pressed state; the button's own label is not drawn.
struct OrbButtonStyle {
    OrbView::Look look = OrbView::Look::running;
    std::string label;
    std::optional<Date> motionStartsAt;
    /// As `OrbView::motion`: none keeps one for the button's place in the tree.
    std::shared_ptr<OrbMotion> motion;

    OrbButtonStyle(OrbView::Look look, std::string label, std::optional<Date> motionStartsAt = std::nullopt,
                   std::shared_ptr<OrbMotion> motion = nullptr)
        : look(look), label(std::move(label)), motionStartsAt(motionStartsAt), motion(std::move(motion)) {}

    viewkit::View makeBody(const viewkit::ButtonConfiguration& configuration) const;
    /// The style to hand a `Button`.
    operator viewkit::ButtonStyle() const;
};

} // namespace quorvel
