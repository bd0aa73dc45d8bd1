#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "MacSim/SimHotKeys.hpp"
#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// The global keyboard shortcut: M with one of three modifier sets, through Carbon hot keys. A press
/// runs the action the model supplies. Main thread only.
class Hotkey {
public:
    /// The ANSI M key.
    static constexpr std::uint32_t keyCode = 46;
    static constexpr std::uint32_t identifier = 1;

    /// Installs the press handler at once; when that fails, registrations still work but presses do
    /// nothing.
    Hotkey(std::shared_ptr<macsim::SimHotKeys> system, std::shared_ptr<FileLog> log,
           std::function<void()> action);
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;

    /// Releases the current key first, so a refusal leaves no shortcut at all. True when the choice
    /// is now in force (always for `none`), false when the system refused it.
    bool register_(ShortcutChoice choice);
    /// Releases the registered key, if any.
    void unregister();

    bool isRegistered() const { return ref.has_value(); }
    bool hasHandler() const { return handler.has_value(); }

    /// The Carbon modifier mask of a choice; none for `none`.
    static std::optional<std::uint32_t> modifiers(ShortcutChoice choice);

private:
    // The installed handler outlives this object and holds the action only weakly, so a press after
    // the hot key is gone does nothing.
    struct Press {
        std::function<void()> action;
    };

    std::shared_ptr<macsim::SimHotKeys> system;
    std::shared_ptr<FileLog> log;
    std::shared_ptr<Press> press;
    std::optional<macsim::EventHotKeyRef> ref;
    std::optional<macsim::EventHandlerRef> handler;
};

} // namespace quorvel
