#include "QuorvelCore/Activity/ClickGuardRules.hpp"

#include <cmath>

namespace quorvel {

ClickGuardRules::Verdict ClickGuardRules::handle(const Event& event, bool own) {
    // The movement's own events are neither the owner's doing nor anything to swallow.
    if (own)
        return Verdict::pass;
    if (const auto* moved = std::get_if<Moved>(&event)) {
        signals.travel += std::sqrt(moved->dx * moved->dx + moved->dy * moved->dy);
        return Verdict::pass;
    }
    if (const auto* down = std::get_if<Down>(&event)) {
        if (clickTaken)
            return Verdict::pass;
        clickTaken = true;
        signals.clicked = true;
        heldRelease = down->button;
        return Verdict::swallow;
    }
    if (const auto* up = std::get_if<Up>(&event)) {
        if (heldRelease != up->button)
            return Verdict::pass;
        heldRelease.reset();
        if (finishWhenReleased) {
            finishWhenReleased = false;
            return Verdict::swallowAndFinish;
        }
        return Verdict::swallow;
    }
    if (std::holds_alternative<Dragged>(event))
        return heldRelease ? Verdict::swallow : Verdict::pass;
    signals.wheel = true;
    return Verdict::pass;
}

OwnerSignals ClickGuardRules::drain() {
    OwnerSignals drained = signals;
    signals = OwnerSignals{};
    return drained;
}

bool ClickGuardRules::end() {
    if (!heldRelease)
        return false;
    finishWhenReleased = true;
    return true;
}

void ClickGuardRules::finished() {
    heldRelease.reset();
    finishWhenReleased = false;
}

} // namespace quorvel
