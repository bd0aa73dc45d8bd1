#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// A global screen point: origin at the top-left corner of the main display, y growing downwards.
struct ScreenPoint {
    double x = 0;
    double y = 0;

    /// "%.1f,%.1f", the form every log line uses.
    std::string description() const;

    bool operator==(const ScreenPoint&) const = default;
};

/// The straight-line distance between two points.
double distance(ScreenPoint a, ScreenPoint b);

struct ScreenRect {
    double minX = 0;
    double minY = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return minX + width; }
    double maxY() const { return minY + height; }

    bool operator==(const ScreenRect&) const = default;
};

/// What the owner did while the motion guard watched; reset by each drain.
struct OwnerSignals {
    bool clicked = false;
    bool wheel = false;
    double travel = 0; // points of pointer travel

    bool operator==(const OwnerSignals&) const = default;
};

class EngineClock {
public:
    virtual ~EngineClock() = default;
    /// Seconds of a monotonic clock that does not jump with the wall clock.
    virtual double now() const = 0;
    virtual Date wallNow() const = 0;
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    /// Seconds since the system last saw any input; none when unreadable.
    virtual std::optional<double> idleTime() = 0;
    /// A short description of the readings behind idleTime(), for verbose check lines.
    virtual std::string detail() { return {}; }
    /// Seconds since the last input that is not pointer movement; none when unknown.
    virtual std::optional<double> nonMoveInputAge() { return std::nullopt; }
    /// Seconds since the last key event; none when unknown.
    virtual std::optional<double> keyInputAge() { return std::nullopt; }
};

/// Each operation returns true when its events were created and posted.
class InputSender {
public:
    virtual ~InputSender() = default;
    virtual bool sendMouseNudge(ScreenPoint from, double dx) = 0;
    virtual bool sendShiftTap() = 0;
    /// Marked as the application's own, so the motion guard can tell it from the owner's input.
    virtual bool sendMouseMove(ScreenPoint to) = 0;
    /// Marked as the application's own.
    virtual bool sendScroll(double by) = 0;
};

class MotionGuard {
public:
    virtual ~MotionGuard() = default;
    /// false = refused: the session then runs unguarded and never scrolls.
    virtual bool begin() = 0;
    /// What the owner did since the previous drain.
    virtual OwnerSignals drain() = 0;
    /// Called once when each movement session ends, also when begin() refused.
    virtual void end() = 0;
};

class CursorReader {
public:
    virtual ~CursorReader() = default;
    virtual std::optional<ScreenPoint> position() = 0;
    virtual std::optional<ScreenRect> displayBounds(ScreenPoint containing) = 0;
    /// The part of that display in which visible movement may move the cursor.
    virtual std::optional<ScreenRect> safeArea(ScreenPoint containing) = 0;
    virtual bool isFullScreenContent(ScreenPoint at) = 0;
    virtual bool canScroll(ScreenPoint at) = 0;
};

class SessionState {
public:
    virtual ~SessionState() = default;
    /// none = unknown: the engine keeps its last known state.
    virtual std::optional<bool> isLocked() = 0;
};

class PostEventAccess {
public:
    virtual ~PostEventAccess() = default;
    /// Whether the application may post input events (the Accessibility permission).
    virtual bool isGranted() = 0;
};

class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    /// Takes or changes the keep-awake request; none = done, a text = refused (the old request holds).
    virtual std::optional<std::string> hold(bool displayOn) = 0;
    virtual std::optional<std::string> release() = 0;
};

/// One object per protocol, handed to the engine once at start-up.
struct EnginePlatform {
    std::shared_ptr<EngineClock> clock;
    std::shared_ptr<IdleSource> idle;
    std::shared_ptr<InputSender> input;
    std::shared_ptr<MotionGuard> motionGuard;
    std::shared_ptr<CursorReader> cursor;
    std::shared_ptr<SessionState> session;
    std::shared_ptr<PostEventAccess> access;
    std::shared_ptr<KeepAwake> keepAwake;
};

} // namespace quorvel
