#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/EnumText.hpp"

namespace quorvel {

/// How the owner takes the cursor back from visible movement.
enum class CursorExit { click, move };

/// The engine's one-word state. The engine never publishes `stopped`; the interface still has a look
/// for it.
enum class EngineState { active, waitingForIdle, paused, locked, problem, stopped };

/// Why movement could not be confirmed.
enum class ProblemReason { none, accessibilityMissing, screenLocked, unknown };

template <> struct EnumTraits<CursorExit> {
    static constexpr std::array names{std::pair{CursorExit::click, std::string_view{"click"}},
                                      std::pair{CursorExit::move, std::string_view{"move"}}};
};

template <> struct EnumTraits<EngineState> {
    static constexpr std::array names{
        std::pair{EngineState::active, std::string_view{"active"}},
        std::pair{EngineState::waitingForIdle, std::string_view{"waitingForIdle"}},
        std::pair{EngineState::paused, std::string_view{"paused"}},
        std::pair{EngineState::locked, std::string_view{"locked"}},
        std::pair{EngineState::problem, std::string_view{"problem"}},
        std::pair{EngineState::stopped, std::string_view{"stopped"}}};
};

template <> struct EnumTraits<ProblemReason> {
    static constexpr std::array names{
        std::pair{ProblemReason::none, std::string_view{"none"}},
        std::pair{ProblemReason::accessibilityMissing, std::string_view{"accessibilityMissing"}},
        std::pair{ProblemReason::screenLocked, std::string_view{"screenLocked"}},
        std::pair{ProblemReason::unknown, std::string_view{"unknown"}}};
};

/// The part of the owner's settings the engine needs.
struct EngineSettings {
    bool enabled = true;
    bool cursorMovement = true;
    double idleThreshold = 120; // seconds
    bool keepScreenOnWhileLocked = false;
    CursorExit cursorExit = CursorExit::click;

    bool operator==(const EngineSettings&) const = default;
};

/// What the engine publishes after every change.
struct EngineSnapshot {
    EngineState state = EngineState::waitingForIdle;
    ProblemReason problem = ProblemReason::none;
    bool cursorMovement = true;
    double idleThreshold = 120;
    std::optional<Date> activeSince;
    std::optional<Date> lastConfirmedPulse;
    bool keepAwakeFailed = false;
    bool checking = false;
    std::optional<Date> motionStartsAt;

    /// The first published value.
    static EngineSnapshot initial() { return EngineSnapshot{}; }

    bool operator==(const EngineSnapshot&) const = default;
};

} // namespace quorvel
