/*
 * Draws the orb for each build. A per-place OrbHolder keeps the OrbMotion across rebuilds, and
 * handle turns changes of look and movement start into new level, breath and ring values on it.
 * content picks one of three drawings and stacks the ring, the label and a focus circle on it,
 * scaled for hover or press. body pairs a PlatformView that resolves the holder with an
 * environment reader that draws nothing until the holder has a motion. Motion assignments and
 * keyboard-navigation changes ask the holder for a rebuild, and the static helpers draw the parts
 * and map wall time to ring fill and fade.
 */
#include "Quorvel/UI/OrbView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "MacSim/Foundation.hpp"
#include "Quorvel/UI/KeyboardNavigation.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/OrbColors.hpp"
#include "Quorvel/UI/OrbLayer.hpp"
#include "Quorvel/UI/SeenReader.hpp"
#include "ViewKit/Views/PlatformView.hpp"

namespace quorvel {

namespace {

using viewkit::Color;
using viewkit::Environment;
using viewkit::View;

constexpr double textSize = 20;
constexpr double iconSize = 34;
constexpr double iconLineWidth = 2.4;
constexpr double focusLineWidth = 3;
constexpr double ringLineWidth = 3;
constexpr double scaleDuration = 0.15;
constexpr double labelSwitchDuration = 0.12;
// Seconds the ball takes to brighten when running begins; handle also moves breathStart this far
// ahead, so breathing begins as the ball reaches full level.
constexpr double startDelay = 0.4;
constexpr double stopDuration = 0.25;
constexpr double reducedDuration = 0.15;
/// A ring called off more than this before its end disappears at once.
constexpr double callOffMargin = 0.2;

/// The system draws the orb's own focus ring from macOS 14 on.
bool drawsFocusRing() {
    // Worked out once per process: true when the system version string parses as Version followed
    // by a major number of at least 14. A string that does not parse gives false, and content then
    // draws no focus circle.
    static const bool supported = [] {
        int major = 0;
        return std::sscanf(macsim::operatingSystemVersionString().c_str(), "Version %d", &major) == 1 &&
               major >= 14;
    }();
    return supported;
}

/// The persistent part of an orb's place in the tree: its motion (given, or its own), the
/// bookkeeping of its handlers and scale, and the ring's redraw timer. It asks for a build whenever
/// the motion or the keyboard-navigation flag changes.
class OrbHolder final : public viewkit::PlatformObject, public std::enable_shared_from_this<OrbHolder> {
public:
    // Stored on every build by body; update prefers it to the holder's own motion.
    void give(std::shared_ptr<OrbMotion> motion) { given = std::move(motion); }

    // Takes the run loop from the first environment that has one and makes an own motion only when
    // none is given. When the wanted motion differs from the current one, it switches and
    // subscribes afresh to the new motion and to keyboard navigation.
    void update(const Environment& environment) override {
        if (!loop)
            loop = environment.runLoop;
        // The own motion is made at most once and kept even while a motion is given, so a place
        // whose given motion goes away returns to the same own state.
        if (!given && !own && loop)
            own = OrbMotion::make(loop);
        std::shared_ptr<OrbMotion> wanted = given ? given : own;
        if (wanted == motion)
            return;
        motion = std::move(wanted);
        // The next handle call then treats the new motion as just shown: it sets level, breath
        // start and ring at once instead of animating them.
        appeared = false;
        std::weak_ptr<OrbHolder> weak = weak_from_this();
        // Rebuild requests go through a weak pointer, so a notice arriving after the holder is
        // gone does nothing.
        auto rebuild = [weak] {
            if (auto self = weak.lock())
                self->setNeedsRebuild();
        };
        watching = motion ? motion->subscribe(rebuild) : Subscription();
        keyboard = KeyboardNavigation::shared().active.subscribe([rebuild](bool) { rebuild(); });
    }
    // The holder takes no room; the content beside it in the stack sizes the orb.
    viewkit::Size sizeThatFits(const viewkit::Proposal&) override { return {0, 0}; }

    /// Redraws at most 30 times a second while the timed ring shows.
    void setRingTicking(bool ticking) {
        // With no ring or no loop yet the timer is stopped. A valid timer is left running, so
        // calling this on every build does not restart it. At 30 a second the period is 1/30,
        // about 0.033 s.
        if (!ticking || !loop) {
            ringTimer.invalidate();
            return;
        }
        if (ringTimer.isValid())
            return;
        std::weak_ptr<OrbHolder> weak = weak_from_this();
        ringTimer = loop->scheduleRepeating(1 / OrbView::ringRedrawRate, [weak] {
            if (auto self = weak.lock())
                self->setNeedsRebuild();
        });
    }

    std::shared_ptr<OrbMotion> motion;
    // appeared, running and startsAt hold what handle last saw, so each build can tell a first
    // appearance and changes of look or movement start apart.
    bool appeared = false;
    bool running = false;
    std::optional<Date> startsAt;
    // The hover and press scale, an animation in run-loop time that content retargets only when
    // its target changes.
    viewkit::Animatable scale = viewkit::Animatable::constant(1);

private:
    std::shared_ptr<dispatch::RunLoop> loop;
    std::shared_ptr<OrbMotion> given;
    std::shared_ptr<OrbMotion> own;
    Subscription watching;
    Subscription keyboard;
    dispatch::Timer ringTimer;
};

/// The handlers of appear, of a change of the movement start and of a change of running.
void handle(const OrbView& orb, OrbHolder& holder, const Environment& environment) {
    // Needs a motion: body builds content only once the holder has one.
    OrbMotion& motion = *holder.motion;
    const auto& loop = motion.runLoop();
    // now is run-loop time for Animatable values; wall is the calendar Date that ring ends and
    // breath starts are compared with.
    const double now = loop->now();
    const Date wall = loop->wallNow();
    const bool running = orb.look == OrbView::Look::running;
    // First call for this motion: records look and start, snaps the level to 0 or 1 with no
    // animation, and restarts the breath cycle and the ring.
    if (!holder.appeared) {
        holder.appeared = true;
        holder.running = running;
        holder.startsAt = orb.motionStartsAt;
        motion.level.set(viewkit::Animatable::constant(running ? 1 : 0));
        motion.breathStart.set(wall);
        if (orb.motionStartsAt)
            motion.startRing(*orb.motionStartsAt);
        return;
    }
    // A new or changed start restarts the ring. A removed start clears the ring only when it is
    // more than 0.2 s before its end. With the end at 10.0, a call-off at 9.5 (before 9.8) clears
    // it, while one at 9.9 leaves it to fill, fade and be cleared by startRing's own timer.
    if (orb.motionStartsAt != holder.startsAt) {
        holder.startsAt = orb.motionStartsAt;
        if (orb.motionStartsAt) {
            motion.startRing(*orb.motionStartsAt);
        } else if (const auto end = motion.ringEnd.get(); end && wall < end->addingSeconds(-callOffMargin)) {
            // Movement was called off before it started; a ring about to complete runs out instead.
            motion.ringEnd.set(std::nullopt);
        }
    }
    if (running != holder.running) {
        holder.running = running;
        const viewkit::Animatable& level = motion.level.get();
        // Reduce Motion moves the level linearly over 0.15 s either way and leaves breathStart
        // alone.
        if (environment.reduceMotion) {
            motion.level.set(
                level.retargeted(running ? 1 : 0, now, reducedDuration, viewkit::TimingCurve::linear));
        } else if (running) {
            // The layers hold their first key frame while the ball brightens, then breathe.
            motion.breathStart.set(wall.addingSeconds(startDelay));
            motion.level.set(level.retargeted(1, now, startDelay, OrbView::brighten));
        } else {
            // Each retarget starts from the level's current value at now, so turning off halfway
            // through brightening dims from where the ball is, over 0.25 s.
            motion.level.set(level.retargeted(0, now, stopDuration, OrbView::snappy));
        }
    }
}

View breathingDrawing(const OrbMotion& motion, double level, ColorScheme scheme, bool running) {
    const Date start = motion.breathStart.get();
    // soft rises faster than level: at 0.5 it is 1 − 0.5 × 0.5 = 0.75, so halo and glow arrive
    // before the ambient light and the wave.
    const double soft = 1 - (1 - level) * (1 - level);
    return viewkit::ZStack(viewkit::Alignment::center,
                           {
                               OrbLayer{OrbBreath::Part::ambient, scheme, start}.body().opacity(level),
                               OrbLayer{OrbBreath::Part::halo, scheme, start}.body().opacity(soft),
                               OrbLayer{OrbBreath::Part::glow, scheme, start}.body().opacity(soft),
                               OrbLayer{OrbBreath::Part::wave, scheme, start}.body().opacity(level),
                               OrbView::sphere(level, running),
                           })
        .frame(OrbView::drawingSide, OrbView::drawingSide);
}

View labelView(const OrbView& orb, bool hovering, const Environment& environment) {
    const bool running = orb.look == OrbView::Look::running;
    // The running time shows only while running, not hovered and not pressed. Otherwise an icon
    // shows: rotate for stopped, lock for locked, and power for paused and for a hovered or
    // pressed running orb.
    const bool showIcon = !running || hovering || orb.pressed;
    viewkit::Style ink = environment.increasedContrast ? viewkit::Style(viewkit::SemanticColor::label)
                         : running                     ? viewkit::Style(OrbColors::ink)
                         : environment.dark            ? viewkit::Style(OrbColors::inkOffDark)
                                                       : viewkit::Style(OrbColors::inkOffLight);
    View shown;
    if (showIcon) {
        Lucide icon = orb.look == OrbView::Look::stopped  ? Lucide::rotateCcw
                      : orb.look == OrbView::Look::locked ? Lucide::lock
                                                          : Lucide::power;
        shown = LucideImage(icon, iconSize, iconLineWidth).body().foregroundStyle(ink).id("icon");
    } else {
        shown =
            viewkit::Text(orb.label)
                .font(viewkit::Font::system(textSize, viewkit::FontWeight::semibold).withMonospacedDigits())
                .foregroundStyle(ink)
                .shadow(Color::white(1, 0.45), 0, 0, 1)
                .id("text");
    }
    // The ids differ between icon and text, so switching one for the other is a replacement that
    // fades over 0.12 s. Neither takes the pointer, which leaves clicks to the ball.
    return shown
        .transition(
            viewkit::Transition::opacity().animation(viewkit::TimingCurve::easeOut, labelSwitchDuration))
        .allowsHitTesting(false);
}

View content(const OrbView& orb, OrbHolder& holder, const Environment& environment) {
    // handle runs before anything is read from the motion, so this build sees the level and ring
    // it has just set.
    handle(orb, holder, environment);
    const OrbMotion& motion = *holder.motion;
    const double now = environment.now;
    const bool running = orb.look == OrbView::Look::running;
    const ColorScheme scheme = colorScheme(environment);

    // Pressing wins over hovering: 0.96 when pressed, then 1.03 when hovered, else 1.
    const double targetScale = orb.pressed             ? OrbView::pressedScale
                               : motion.hovering.get() ? OrbView::hoverScale
                                                       : 1;
    // Retargeting only for a new target keeps an animation in flight from restarting on every
    // frame.
    if (targetScale != holder.scale.to)
        holder.scale = holder.scale.retargeted(targetScale, now, scaleDuration, OrbView::snappy);

    const viewkit::Animatable& levelMotion = motion.level.get();
    const double level = levelMotion.value(now);
    // The seen flag comes from the SeenReader below; benchMotion lets an unseen orb breathe
    // anyway.
    const OrbView::Mode mode = OrbView::mode(environment.increasedContrast, running, environment.reduceMotion,
                                             motion.seen.get() || OrbView::benchMotion);
    View drawn, ring;
    switch (mode) {
    case OrbView::Mode::highContrast:
        drawn = OrbView::highContrastOrb(running);
        break;
    case OrbView::Mode::still:
        // The still orb holds breath at the middle of its range, 0.5, and draws no wave.
        drawn = OrbView::drawing(0.5, std::nullopt, level, running);
        break;
    case OrbView::Mode::breathing:
        drawn = breathingDrawing(motion, level, scheme, running);
        break;
    }
    // Only the breathing orb animates its ring and runs the redraw timer, which ticks while a ring
    // end is set. The other modes draw a full, opaque ring for as long as a movement start is due.
    if (mode == OrbView::Mode::breathing) {
        const auto end = motion.ringEnd.get();
        holder.setRingTicking(end.has_value());
        if (auto state = OrbView::ringState(end, motion.runLoop()->wallNow()))
            ring = OrbView::ring(state->progress, state->opacity);
    } else {
        holder.setRingTicking(false);
        if (orb.motionStartsAt)
            ring = OrbView::ring(1, 1);
    }
    View focus;
    // The focus circle needs focus, active keyboard navigation and the version check together.
    if (environment.isFocused && KeyboardNavigation::shared().active.get() && drawsFocusRing())
        focus = viewkit::StrokeView(viewkit::Circle(), viewkit::SemanticColor::keyboardFocusIndicator,
                                    viewkit::StrokeStyle{focusLineWidth})
                    .frame(OrbView::focusRingDiameter, OrbView::focusRingDiameter);

    // The closures below hold the motion weakly, so the view tree does not keep it alive after the
    // holder lets it go.
    std::weak_ptr<OrbMotion> weak = holder.motion;
    return viewkit::ZStack(viewkit::Alignment::center,
                           {drawn, ring, labelView(orb, motion.hovering.get(), environment), focus})
        .frame(OrbView::side, OrbView::side)
        .scaleEffect(holder.scale.value(now))
        .animating(std::max(holder.scale.endTime(), levelMotion.endTime()))
        .background(SeenReader([weak](bool seen) {
                        if (auto kept = weak.lock())
                            kept->seen.set(seen);
                    }).body())
        .onHover([weak](bool inside) {
            if (auto kept = weak.lock())
                kept->hovering.set(inside);
        })
        // Only the ball takes the pointer, for hover and clicks alike.
        .contentShape(viewkit::InsetShape(viewkit::Circle(), OrbView::hitInset))
        .accessibilityHidden();
}

/// The circle's outline from the top, clockwise, over `progress` of its length.
viewkit::ShapeFn trimmedCircle(double progress) {
    return [progress](viewkit::Rect rect) {
        viewkit::Path path;
        // Zero, negative and NaN progress give an empty path, and progress above 1 draws the full
        // circle. At 0.25 the arc runs from −π/2 to 0, from the top to the right side.
        if (!(progress > 0))
            return path;
        const double radius = std::min(rect.width, rect.height) / 2;
        const double top = -std::numbers::pi / 2;
        path.addArc(rect.center(), radius, top, top + 2 * std::numbers::pi * std::min(progress, 1.0), true);
        return path;
    };
}

} // namespace

viewkit::View OrbView::body() const {
    // The holder is resolved first, so the content built after it finds it.
    auto holder = std::make_shared<std::shared_ptr<OrbHolder>>();
    // The second closure runs on each build: it hands the view's motion to the holder and puts the
    // live holder in the shared box for the reader.
    View keeper = viewkit::PlatformView<OrbHolder>([] { return std::make_shared<OrbHolder>(); },
                                                   [holder, given = motion](OrbHolder& made) {
                                                       made.give(given);
                                                       *holder = made.shared_from_this();
                                                   });
    View shown = viewkit::EnvironmentReader([holder, orb = *this](const Environment& environment) {
        // Until the holder is resolved and has a motion, the orb draws nothing.
        if (!*holder || !(*holder)->motion)
            return View();
        return content(orb, **holder, environment);
    });
    return viewkit::ZStack(viewkit::Alignment::center, {keeper, shown});
}

// Pictures.

viewkit::View OrbView::part(OrbBreath::Part part, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const Color tint = dark ? OrbColors::haloDark : OrbColors::halo;
    switch (part) {
    case OrbBreath::Part::ambient: {
        const Color green = dark ? Color::hex(0x3DBE6E) : Color::hex(0x0BA454);
        return viewkit::ShapeView(
                   viewkit::Ellipse(),
                   viewkit::UnitRadialGradient{
                       {{green.opacity(0.1), 0}, {green.opacity(0), 1}}, viewkit::UnitPoint::center, 0, 77})
            .frame(220, 160);
    }
    case OrbBreath::Part::halo:
        // The gradient's end radius of 102.5 is half the 205-point frame, so the halo reaches zero
        // opacity at the circle's edge.
        return viewkit::ShapeView(viewkit::Circle(), viewkit::UnitRadialGradient{{{tint.opacity(0.26), 0.449},
                                                                                  {tint.opacity(0.10), 0.693},
                                                                                  {tint.opacity(0), 1.0}},
                                                                                 viewkit::UnitPoint::center,
                                                                                 0,
                                                                                 102.5})
            .frame(205, 205);
    case OrbBreath::Part::glow:
        return viewkit::ZStack(viewkit::Alignment::center,
                               {viewkit::ShapeView(viewkit::Circle(), tint.opacity(0.08)).frame(160, 160),
                                viewkit::ShapeView(viewkit::Circle(), tint.opacity(0.15)).frame(128, 128)})
            .blur(1.8)
            .frame(172, 172);
    case OrbBreath::Part::wave:
        return viewkit::StrokeView(
                   viewkit::Circle(), tint,
                   viewkit::StrokeStyle{1.5, viewkit::LineCap::butt, viewkit::LineJoin::miter, 10})
            .frame(108, 108)
            .blur(1.4)
            .frame(118, 118);
    }
    // Reached only for a Part value outside the listed cases.
    return View();
}

double OrbView::smoothstep(double k) {
    // There is no clamping: 0.25 gives 0.0625 × 2.5 = 0.15625, and inputs outside 0…1 give results
    // outside it too.
    return k * k * (3 - 2 * k);
}

std::array<viewkit::Color, 3> OrbView::sphereStops(double k, ColorScheme scheme) {
    const auto& off = scheme == ColorScheme::dark ? OrbColors::offDark : OrbColors::offLight;
    // The mix weight eases in and out, so the colour changes slowly near each end of the level.
    const double s = smoothstep(k);
    return {OrbColors::mix(off[0], OrbColors::on[0], s), OrbColors::mix(off[1], OrbColors::on[1], s),
            OrbColors::mix(off[2], OrbColors::on[2], s)};
}

viewkit::View OrbView::sphere(double k, bool running) {
    return viewkit::EnvironmentReader([k, running](const Environment& environment) {
        const auto stops = sphereStops(k, colorScheme(environment));
        View ball = viewkit::ShapeView(
            viewkit::Circle(),
            viewkit::UnitRadialGradient{
                {{stops[0], 0}, {stops[1], 0.62}, {stops[2], 1.0}}, viewkit::UnitPoint{0.42, 0.34}, 0, 70});
        // The highlight is stronger on a ball that is not running: 0.16 against 0.12.
        const double h = running ? 0.12 : 0.16;
        View highlight =
            viewkit::ShapeView(viewkit::Ellipse(),
                               viewkit::UnitLinearGradient{{{Color::white(1, h), 0}, {Color::white(1, 0), 1}},
                                                           viewkit::UnitPoint::top,
                                                           viewkit::UnitPoint::bottom})
                .frame(38, 24)
                .rotationEffect(-28 * std::numbers::pi / 180)
                .offset(-15, -21);
        return viewkit::ZStack(viewkit::Alignment::center, {ball, highlight}).frame(ballSide, ballSide);
    });
}

viewkit::View OrbView::drawing(double breath, std::optional<OrbBreath::Wave> wave, double level,
                               bool running) {
    return viewkit::EnvironmentReader([breath, wave, level, running](const Environment& environment) {
        const ColorScheme scheme = colorScheme(environment);
        // With breath 1 and level 1, ambient and halo are fully opaque and the glow grows by 4.8
        // %; with breath 0 they fall to 0.85 and 0.82. Level 0 hides ambient, halo, glow and wave.
        const double ambientOpacity = (0.85 + 0.15 * breath) * level;
        const double haloOpacity = (0.82 + 0.18 * breath) * (1 - (1 - level) * (1 - level));
        const double glowScale = 1 + 0.048 * breath * level;
        std::vector<View> stack{
            part(OrbBreath::Part::ambient, scheme).opacity(ambientOpacity),
            part(OrbBreath::Part::halo, scheme).opacity(haloOpacity),
            part(OrbBreath::Part::glow, scheme).scaleEffect(glowScale).opacity(haloOpacity),
        };
        if (wave)
            stack.push_back(
                part(OrbBreath::Part::wave, scheme).scaleEffect(wave->scale).opacity(wave->opacity * level));
        stack.push_back(sphere(level, running));
        return viewkit::ZStack(viewkit::Alignment::center, std::move(stack)).frame(drawingSide, drawingSide);
    });
}

viewkit::View OrbView::highContrastOrb(bool running) {
    return viewkit::ZStack(
               viewkit::Alignment::center,
               {viewkit::ShapeView(viewkit::Circle(), running ? viewkit::SemanticColor::systemAccent
                                                              : viewkit::SemanticColor::controlBackground),
                viewkit::StrokeView(viewkit::Circle(), viewkit::SemanticColor::label,
                                    viewkit::StrokeStyle{running ? 0.0 : 1.5, viewkit::LineCap::butt,
                                                         viewkit::LineJoin::miter, 10})})
        .frame(ballSide, ballSide);
}

viewkit::View OrbView::ring(double progress, double opacity) {
    return viewkit::EnvironmentReader([progress, opacity](const Environment& environment) {
               const Color color = environment.dark ? Color::hex(0x3DD087) : Color::hex(0x07875E);
               // The track is a faint full circle under the arc and fades with it; the arc has
               // round caps.
               View track = viewkit::StrokeView(viewkit::Circle(), color.opacity(0.16 * opacity),
                                                viewkit::StrokeStyle{ringLineWidth, viewkit::LineCap::butt});
               View arc = viewkit::StrokeView(trimmedCircle(progress), color,
                                              viewkit::StrokeStyle{ringLineWidth, viewkit::LineCap::round})
                              .opacity(opacity);
               return viewkit::ZStack(viewkit::Alignment::center, {track, arc});
           })
        .frame(ringSide, ringSide)
        .allowsHitTesting(false);
}

OrbView::Mode OrbView::mode(bool increasedContrast, bool running, bool reduceMotion, bool seen) {
    // Increase Contrast wins over everything else. Breathing needs running, no Reduce Motion and a
    // seen window.
    if (increasedContrast)
        return Mode::highContrast;
    if (!running || reduceMotion || !seen)
        return Mode::still;
    return Mode::breathing;
}

std::optional<OrbView::RingState> OrbView::ringState(std::optional<Date> ringEnd, Date at) {
    if (!ringEnd)
        return std::nullopt;
    // Seconds since the ring began, 2.5 s before its end.
    // Dates are seconds since 2001, good to a tenth of a microsecond: the ends count within one.
    constexpr double hair = 1e-6;
    // x is seconds since the ring began. With the end at T: at T − 1.25, x = 1.25, progress 0.5,
    // opacity 1. At T + 0.15, x = 2.65, progress 1, opacity 1 − 0.15 / 0.3 = 0.5. At T + 0.31, x
    // passes 2.8 and the result is none.
    const double x = at.secondsSince(*ringEnd) + ringFill;
    if (x < -hair || x > ringFill + ringFade + hair)
        return std::nullopt;
    const double opacity = x <= ringFill + hair ? 1 : 1 - (x - ringFill) / ringFade;
    return RingState{std::clamp(x / ringFill, 0.0, 1.0), std::clamp(opacity, 0.0, 1.0)};
}

std::optional<OrbView::RingState> OrbView::ringState(Date at) const {
    // Reads the given motion only; an orb drawing with its own motion gives none here.
    return motion ? ringState(motion->ringEnd.get(), at) : std::nullopt;
}

// The button style.

viewkit::View OrbButtonStyle::makeBody(const viewkit::ButtonConfiguration& configuration) const {
    // The button's pressed state reaches the orb; the button's own label is not used.
    return OrbView(look, label, configuration.isPressed, motionStartsAt, motion).body();
}

OrbButtonStyle::operator viewkit::ButtonStyle() const {
    // The closure holds a copy of the style.
    return viewkit::ButtonStyle([style = *this](const viewkit::ButtonConfiguration& configuration) {
        return style.makeBody(configuration);
    });
}

} // namespace quorvel
