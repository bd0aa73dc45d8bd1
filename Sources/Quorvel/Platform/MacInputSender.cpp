/*
 * Builds input events from one optional event source and posts each one at the HID event tap. The
 * nudge posts a move dx pixels to the right and then a move back, with matching delta fields, so
 * the cursor ends where it began. The Shift tap posts a key down with the Shift flag and a key up
 * with no flags. Single cursor moves and scrolls are stamped with ownEventTag in the source user
 * data field; the nudge and the Shift tap are not. A send returns false, having posted nothing,
 * when any event it needs cannot be created.
 */
#include "Quorvel/Platform/MacInputSender.hpp"

#include <cmath>

#include "Quorvel/Platform/OwnEventTag.hpp"
#include "QuorvelCore/Support/Numeric.hpp"

namespace quorvel {

using macsim::EventField;
using macsim::EventTapLocation;
using macsim::EventType;

MacInputSender::MacInputSender(std::shared_ptr<macsim::SimInput> system,
                               std::optional<macsim::EventSource> source)
    : system(std::move(system)), source(source) {}

std::optional<macsim::Event> MacInputSender::mouseMove(ScreenPoint at) {
    return system->createMouseEvent(source, EventType::mouseMoved, {at.x, at.y}, macsim::MouseButton::left);
}

bool MacInputSender::sendMouseNudge(ScreenPoint from, double dx) {
    // Both events are created before either is posted, so a creation failure never leaves the
    // cursor moved away without the move back.
    auto away = mouseMove({from.x + dx, from.y});
    if (!away)
        return false;
    auto back = mouseMove(from);
    if (!back)
        return false;
    // The delta field is set as well as the position: dx 1 from (100, 50) posts a move to (101,
    // 50) with delta +1, then a move to (100, 50) with delta -1.
    away->setIntegerValueField(EventField::mouseEventDeltaX, saturatingInt64(dx));
    back->setIntegerValueField(EventField::mouseEventDeltaX, saturatingInt64(-dx));
    system->post(EventTapLocation::hidEventTap, *away);
    system->post(EventTapLocation::hidEventTap, *back);
    return true;
}

bool MacInputSender::sendShiftTap() {
    auto down = system->createKeyboardEvent(source, leftShiftKey, true);
    if (!down)
        return false;
    auto up = system->createKeyboardEvent(source, leftShiftKey, false);
    if (!up)
        return false;
    // The key down carries only the Shift mask and the key up clears every flag, so no modifier
    // appears held after the tap.
    down->flags = macsim::eventFlagMaskShift;
    up->flags = 0;
    system->post(EventTapLocation::hidEventTap, *down);
    system->post(EventTapLocation::hidEventTap, *up);
    return true;
}

bool MacInputSender::sendMouseMove(ScreenPoint to) {
    auto move = mouseMove(to);
    if (!move)
        return false;
    move->setIntegerValueField(EventField::eventSourceUserData, ownEventTag);
    system->post(EventTapLocation::hidEventTap, *move);
    return true;
}

bool MacInputSender::sendScroll(double by) {
    // The wheel counts upwards, the engine down the page; a delta outside 32 bits cannot be expressed.
    double delta = std::trunc(-by);
    // The amount is truncated toward zero after negation, so by 3.7 gives delta -3; NaN and
    // infinities fail isfinite and post nothing.
    if (!std::isfinite(delta) || delta < -2147483648.0 || delta > 2147483647.0)
        return false;
    // A pixel-unit event with one wheel; only the first wheel carries the amount.
    auto scroll = system->createScrollWheelEvent2(source, macsim::ScrollEventUnit::pixel, 1,
                                                  static_cast<std::int32_t>(delta), 0, 0);
    if (!scroll)
        return false;
    scroll->setIntegerValueField(EventField::eventSourceUserData, ownEventTag);
    system->post(EventTapLocation::hidEventTap, *scroll);
    return true;
}

} // namespace quorvel
