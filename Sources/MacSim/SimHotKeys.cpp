/*
 * Keeps one application's view of the global hot-key registry: its installed handlers, its own
 * registrations and the combinations other applications hold. Registration refuses any combination
 * held by anyone, so each combination has at most one owner, and press relies on that to find the
 * single registration and run the matching handlers. Handler refs and hot-key refs come from one
 * counter, so no two refs in a registry are equal.
 */
#include "MacSim/SimHotKeys.hpp"

#include <algorithm>

namespace macsim {

OSStatus SimHotKeys::installEventHandler(EventTargetRef target, EventHandler handler,
                                         std::vector<EventTypeSpec> types, EventHandlerRef* outRef) {
    // A scripted failure is answered before any argument check.
    if (installFailure)
        return *installFailure;
    if (target != applicationTarget || !handler || types.empty())
        return paramErr;
    EventHandlerRef ref = nextRef++;
    handlers.push_back({ref, target, std::move(types), std::move(handler)});
    if (outRef)
        *outRef = ref;
    return noErr;
}

OSStatus SimHotKeys::registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                         EventHotKeyID hotKeyID, EventTargetRef target, std::uint32_t options,
                                         EventHotKeyRef* outRef) {
    if (target != applicationTarget)
        return paramErr;
    Combination combination{keyCode, modifiers};
    // Refused whatever the options say, even when this application itself holds the same
    // combination.
    if (isHeld(combination))
        return eventHotKeyExistsErr;
    EventHotKeyRef ref = nextRef++;
    own.push_back({ref, {combination, hotKeyID, options}, target});
    if (outRef)
        *outRef = ref;
    return noErr;
}

OSStatus SimHotKeys::unregisterEventHotKey(EventHotKeyRef ref) {
    auto found = std::find_if(own.begin(), own.end(),
                              [ref](const OwnRegistration& entry) { return entry.ref == ref; });
    // An unknown or already removed ref is rejected; installed handlers are left in place.
    if (found == own.end())
        return eventHotKeyInvalidErr;
    own.erase(found);
    return noErr;
}

void SimHotKeys::holdElsewhere(Combination combination) {
    // Held-elsewhere combinations form a set: holding the same combination twice adds it once.
    if (std::find(elsewhere.begin(), elsewhere.end(), combination) == elsewhere.end())
        elsewhere.push_back(combination);
}

void SimHotKeys::releaseElsewhere(Combination combination) {
    std::erase(elsewhere, combination);
}

int SimHotKeys::press(Combination combination) {
    auto found = std::find_if(own.begin(), own.end(), [combination](const OwnRegistration& entry) {
        return entry.registration.combination == combination;
    });
    if (found == own.end())
        return 0;
    // The ID and target are copied out before any handler runs, since a handler may change `own`.
    HotKeyEvent event{kEventClassKeyboard, kEventHotKeyPressed, found->registration.hotKeyID};
    EventTargetRef target = found->target;
    // A handler may register or unregister keys while it runs; work on a copy.
    auto current = handlers;
    int ran = 0;
    // A handler runs only for the registration's target, and only when its types list keyboard
    // hot-key presses; the status it returns is not looked at.
    for (const auto& installed : current) {
        bool wants = std::find(installed.types.begin(), installed.types.end(),
                               EventTypeSpec{event.eventClass, event.eventKind}) != installed.types.end();
        if (installed.target != target || !wants)
            continue;
        installed.handler(event);
        ++ran;
    }
    return ran;
}

std::vector<SimHotKeys::Registration> SimHotKeys::registrations() const {
    std::vector<Registration> result;
    for (const auto& entry : own)
        result.push_back(entry.registration);
    return result;
}

std::uint32_t SimHotKeys::modifiers(EventFlags flags) {
    // Other flag bits are dropped: Command and Shift (0x100000 | 0x20000) give cmdKey | shiftKey,
    // which is 0x0300.
    return ((flags & eventFlagMaskCommand) ? cmdKey : 0) | ((flags & eventFlagMaskShift) ? shiftKey : 0) |
           ((flags & eventFlagMaskAlternate) ? optionKey : 0) |
           ((flags & eventFlagMaskControl) ? controlKey : 0);
}

bool SimHotKeys::isHeld(Combination combination) const {
    if (std::find(elsewhere.begin(), elsewhere.end(), combination) != elsewhere.end())
        return true;
    return std::any_of(own.begin(), own.end(), [combination](const OwnRegistration& entry) {
        return entry.registration.combination == combination;
    });
}

} // namespace macsim
