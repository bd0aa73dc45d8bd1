/*
 * Registers one global hot key on the M key and forwards its presses to the model's action. The
 * constructor installs a keyboard hot-key-pressed handler on the application target once, and
 * `register_` and `unregister` then swap the registered modifier set. The handler reaches the
 * action through a weak pointer to the shared `Press` state, so a press after this object is gone
 * calls nothing.
 */
#include "Quorvel/App/Hotkey.hpp"

#include <string>

#include "Quorvel/Platform/OwnEventTag.hpp"

namespace quorvel {

Hotkey::Hotkey(std::shared_ptr<macsim::SimHotKeys> system, std::shared_ptr<FileLog> log,
               std::function<void()> action)
    : system(std::move(system)), log(std::move(log)),
      press(std::make_shared<Press>(Press{std::move(action)})) {
    auto onPress = [weakPress = std::weak_ptr<Press>(press)](const macsim::HotKeyEvent&) {
        // Only one key is ever registered, so which one was pressed does not matter.
        if (auto live = weakPress.lock(); live && live->action)
            live->action();
        return macsim::noErr;
    };
    macsim::EventHandlerRef installed = 0;
    auto status = this->system->installEventHandler(
        this->system->getApplicationEventTarget(), onPress,
        {{macsim::kEventClassKeyboard, macsim::kEventHotKeyPressed}}, &installed);
    // `handler` stays empty here, so `hasHandler` reports false while later registrations still
    // proceed.
    if (status != macsim::noErr) {
        this->log->error("Could not install the shortcut handler (OSStatus " + std::to_string(status) + ").");
        return;
    }
    handler = installed;
}

bool Hotkey::register_(ShortcutChoice choice) {
    unregister();
    auto mask = modifiers(choice);
    // `none` has no mask, so it counts as success with no key registered.
    if (!mask)
        return true;
    macsim::EventHotKeyRef registered = 0;
    auto status = system->registerEventHotKey(keyCode, *mask, {ownEventTag, identifier},
                                              system->getApplicationEventTarget(),
                                              macsim::kEventHotKeyExclusive, &registered);
    if (status == macsim::noErr) {
        ref = registered;
        return true;
    }
    log->warn("The shortcut " + std::string(symbols(choice)) + " could not be registered (OSStatus " +
              std::to_string(status) + "); another app may use it.");
    return false;
}

void Hotkey::unregister() {
    if (ref)
        system->unregisterEventHotKey(*ref);
    // Cleared whether or not a key was held, so repeated calls do nothing further.
    ref.reset();
}

std::optional<std::uint32_t> Hotkey::modifiers(ShortcutChoice choice) {
    switch (choice) {
    case ShortcutChoice::optionShiftM:
        return macsim::optionKey | macsim::shiftKey;
    case ShortcutChoice::controlOptionM:
        return macsim::controlKey | macsim::optionKey;
    case ShortcutChoice::controlOptionCommandM:
        return macsim::controlKey | macsim::optionKey | macsim::cmdKey;
    case ShortcutChoice::none:
        return std::nullopt;
    }
    // Reached only for a value outside the listed choices, which then maps to no shortcut.
    return std::nullopt;
}

} // namespace quorvel
