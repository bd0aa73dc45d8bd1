#pragma once

#include <memory>
#include <optional>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimInput.hpp"
#include "QuorvelCore/Activity/ClickGuardRules.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// While visible movement runs, an event tap that sees every pointer event before the applications do:
/// the click-guard rules decide what is swallowed, and the owner's signals are collected for the engine.
/// Main thread only: the tap's callback and the release timer run on the main run loop.
class MacMotionGuard final : public MotionGuard, public std::enable_shared_from_this<MacMotionGuard> {
public:
    /// Buttons down and up (left, right, other), moves, the three drags and the scroll wheel.
    static constexpr macsim::EventMask eventMask =
        macsim::eventMaskBit(macsim::EventType::leftMouseDown) |
        macsim::eventMaskBit(macsim::EventType::leftMouseUp) |
        macsim::eventMaskBit(macsim::EventType::rightMouseDown) |
        macsim::eventMaskBit(macsim::EventType::rightMouseUp) |
        macsim::eventMaskBit(macsim::EventType::otherMouseDown) |
        macsim::eventMaskBit(macsim::EventType::otherMouseUp) |
        macsim::eventMaskBit(macsim::EventType::mouseMoved) |
        macsim::eventMaskBit(macsim::EventType::leftMouseDragged) |
        macsim::eventMaskBit(macsim::EventType::rightMouseDragged) |
        macsim::eventMaskBit(macsim::EventType::otherMouseDragged) |
        macsim::eventMaskBit(macsim::EventType::scrollWheel);
    /// How long a swallowed press may stay held after the movement ended.
    static constexpr double releaseWait = 5;

    MacMotionGuard(std::shared_ptr<FileLog> log, std::shared_ptr<macsim::SimInput> system,
                   std::shared_ptr<dispatch::RunLoop> mainLoop);
    /// Takes the tap down: the system must never call back into a guard that is gone.
    ~MacMotionGuard() override;
    MacMotionGuard(const MacMotionGuard&) = delete;
    MacMotionGuard& operator=(const MacMotionGuard&) = delete;

    bool begin() override;
    OwnerSignals drain() override;
    /// Stops guarding, or keeps guarding until a swallowed press is released, at most `releaseWait`.
    void end() override;

private:
    static std::optional<macsim::Event> tapCallback(macsim::EventTapProxy proxy, macsim::EventType type,
                                                    const macsim::Event& event, void* userInfo);
    static std::optional<ClickGuardRules::Event> translate(macsim::EventType type,
                                                           const macsim::Event& event);
    std::optional<macsim::Event> handle(macsim::EventType type, const macsim::Event& event);
    void finish();

    std::shared_ptr<FileLog> log;
    std::shared_ptr<macsim::SimInput> system;
    std::shared_ptr<dispatch::RunLoop> mainLoop;
    std::optional<macsim::MachPort> tap;
    std::optional<macsim::RunLoopSource> source;
    ClickGuardRules rules;
    dispatch::Timer releaseTimer;
    bool disabledLogged = false;
};

} // namespace quorvel
