#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Dispatch/RunLoop.hpp"
#include "Quorvel/App/Published.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "ViewKit/Views/Animatable.hpp"

namespace quorvel {

/// The orb's small animated state, kept for as long as the orb keeps its place in the tree (or by
/// the component that owns it). Every assignment is announced; the orb builds again. Main thread only.
class OrbMotion : public std::enable_shared_from_this<OrbMotion> {
    struct Private {
        explicit Private() = default;
    };

public:
    /// How long a ring lingers after its end before it is cleared: its fade and a little more.
    static constexpr double ringLinger = 0.35;

    static std::shared_ptr<OrbMotion> make(std::shared_ptr<dispatch::RunLoop> loop);
    OrbMotion(Private, std::shared_ptr<dispatch::RunLoop> loop);
    OrbMotion(const OrbMotion&) = delete;
    OrbMotion& operator=(const OrbMotion&) = delete;

    /// Starts or restarts the ring ending at `at`; it is cleared 0.35 s after that end (at once when
    /// the end has passed, 0.35 s from now) unless another ring has started meanwhile.
    void startRing(Date at);
    /// One call after each assignment to any field.
    [[nodiscard]] Subscription subscribe(std::function<void()> changed);
    const std::shared_ptr<dispatch::RunLoop>& runLoop() const { return loop; }

    /// The pointer is over the orb.
    Published<bool> hovering{false};
    /// How far the orb is switched on: 0 grey without soft layers, 1 green with all of them; a value
    /// moving over run-loop time.
    Published<viewkit::Animatable> level{viewkit::Animatable::constant(0)};
    /// The instant from which the breathing layers count their cycle.
    Published<Date> breathStart;
    /// The end of the ring that is filling or fading; none without a ring.
    Published<std::optional<Date>> ringEnd;
    /// The orb's window can be seen.
    Published<bool> seen{false};

private:
    std::shared_ptr<dispatch::RunLoop> loop;
};

} // namespace quorvel
