#pragma once

// Hand-written fakes of the engine's eight platform protocols, a simulated system behind them, a
// file log in a temporary folder that tests read back, and an engine on them ticked as its host would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuorvelCore/Activity/ActivityEngine.hpp"
#include "QuorvelCore/Activity/Platform.hpp"
#include "QuorvelCore/Support/Calendar.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/Support/FileText.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

namespace quorvel::fakes {

/// Engine time that moves only when the test advances it; the wall clock moves with it.
class FakeClock final : public EngineClock {
public:
    double now() const override { return time; }
    Date wallNow() const override { return wallAtZero.addingSeconds(time); }

    void advance(double seconds) { time += seconds; }

    double time = 1000;
    /// The wall-clock date at engine time 0.
    Date wallAtZero = Date::fromUnix(1'700'000'000);
};

/// The system's record of the last input events, on the engine clock.
class FakeIdleSource final : public IdleSource {
public:
    explicit FakeIdleSource(std::shared_ptr<const FakeClock> clock) : clock(std::move(clock)) {}

    std::optional<double> idleTime() override {
        ++reads;
        if (!readable)
            return std::nullopt;
        return std::max(0.0, clock->now() - lastInputAt);
    }
    std::string detail() override { return detailText; }
    std::optional<double> nonMoveInputAge() override { return ageSince(lastNonMoveInputAt); }
    std::optional<double> keyInputAge() override { return ageSince(lastKeyInputAt); }

    /// The owner moves the pointer now.
    void ownerMoves() { lastInputAt = clock->now(); }
    /// The owner clicks or turns the wheel now.
    void ownerClicks() { lastInputAt = lastNonMoveInputAt.emplace(clock->now()); }
    /// The owner presses a key now.
    void ownerTypes() { lastInputAt = lastNonMoveInputAt.emplace(lastKeyInputAt.emplace(clock->now())); }

    bool readable = true;
    double lastInputAt = 0;
    std::optional<double> lastNonMoveInputAt;
    std::optional<double> lastKeyInputAt;
    std::string detailText = "hid";
    int reads = 0;

private:
    std::optional<double> ageSince(std::optional<double> at) const {
        if (!at)
            return std::nullopt;
        return clock->now() - *at;
    }

    std::shared_ptr<const FakeClock> clock;
};

class FakeCursorReader final : public CursorReader {
public:
    std::optional<ScreenPoint> position() override { return point; }
    std::optional<ScreenRect> displayBounds(ScreenPoint) override { return display; }
    std::optional<ScreenRect> safeArea(ScreenPoint) override { return safe; }
    bool isFullScreenContent(ScreenPoint) override { return fullScreen; }
    bool canScroll(ScreenPoint at) override {
        scrollQuestions.push_back(at);
        return scrollable;
    }

    std::optional<ScreenPoint> point = ScreenPoint{400, 300};
    std::optional<ScreenRect> display = ScreenRect{0, 0, 1440, 900};
    std::optional<ScreenRect> safe = ScreenRect{40, 60, 1360, 780};
    bool fullScreen = false;
    bool scrollable = true;
    std::vector<ScreenPoint> scrollQuestions;
};

/// One input event the engine asked to post.
struct SentInput {
    enum class Kind { nudge, shiftTap, move, scroll };

    Kind kind = Kind::nudge;
    double at = 0;       // engine time
    ScreenPoint point;   // the nudge's origin or the move's target
    double amount = 0;   // the nudge's dx or the scroll amount
    bool posted = false; // the events were created and posted
    bool operator==(const SentInput&) const = default;
};

/// Records every post and plays the system behind it: a posted event the system registers
/// becomes its last input, and a posted move puts the cursor there.
class FakeInputSender final : public InputSender {
public:
    FakeInputSender(std::shared_ptr<const FakeClock> clock, std::shared_ptr<FakeIdleSource> system,
                    std::shared_ptr<FakeCursorReader> cursor)
        : clock(std::move(clock)), system(std::move(system)), cursor(std::move(cursor)) {}

    bool sendMouseNudge(ScreenPoint from, double dx) override {
        return post(SentInput::Kind::nudge, from, dx);
    }
    bool sendShiftTap() override { return post(SentInput::Kind::shiftTap, {}, 0); }
    bool sendMouseMove(ScreenPoint to) override { return post(SentInput::Kind::move, to, 0); }
    bool sendScroll(double by) override { return post(SentInput::Kind::scroll, {}, by); }

    /// Everything asked of the given kind, posted or not.
    std::vector<SentInput> of(SentInput::Kind kind) const {
        std::vector<SentInput> result;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(result),
                     [kind](const SentInput& input) { return input.kind == kind; });
        return result;
    }
    /// The engine times at which events of the kind were posted.
    std::vector<double> postedTimes(SentInput::Kind kind) const {
        std::vector<double> times;
        for (const auto& input : of(kind)) {
            if (input.posted)
                times.push_back(input.at);
        }
        return times;
    }

    /// Kinds whose events cannot be created.
    std::set<SentInput::Kind> failing;
    /// Kinds that are posted but that the system does not register as input.
    std::set<SentInput::Kind> unregistered;
    /// Posted moves put the cursor at their target.
    bool movesApply = true;
    std::vector<SentInput> sent;

private:
    bool post(SentInput::Kind kind, ScreenPoint point, double amount) {
        bool posted = !failing.contains(kind);
        sent.push_back({kind, clock->now(), point, amount, posted});
        if (!posted)
            return false;
        if (!unregistered.contains(kind)) {
            switch (kind) {
            case SentInput::Kind::nudge:
            case SentInput::Kind::move:
                system->lastInputAt = clock->now();
                break;
            case SentInput::Kind::scroll:
                system->lastInputAt = system->lastNonMoveInputAt.emplace(clock->now());
                break;
            case SentInput::Kind::shiftTap:
                system->lastInputAt =
                    system->lastNonMoveInputAt.emplace(system->lastKeyInputAt.emplace(clock->now()));
                break;
            }
        }
        if (kind == SentInput::Kind::move && movesApply)
            cursor->point = point;
        return true;
    }

    std::shared_ptr<const FakeClock> clock;
    std::shared_ptr<FakeIdleSource> system;
    std::shared_ptr<FakeCursorReader> cursor;
};

class FakeMotionGuard final : public MotionGuard {
public:
    bool begin() override {
        ++begins;
        watching = accepts;
        return accepts;
    }
    OwnerSignals drain() override {
        ++drains;
        return std::exchange(signals, OwnerSignals{});
    }
    void end() override {
        ++ends;
        watching = false;
    }

    void ownerClicks() { signals.clicked = true; }
    void ownerTurnsWheel() { signals.wheel = true; }
    void ownerMoves(double points) { signals.travel += points; }

    bool accepts = true;
    bool watching = false;
    OwnerSignals signals;
    int begins = 0;
    int drains = 0;
    int ends = 0;
};

class FakeSessionState final : public SessionState {
public:
    std::optional<bool> isLocked() override {
        ++reads;
        return locked;
    }

    /// none = unreadable.
    std::optional<bool> locked = false;
    int reads = 0;
};

class FakePostEventAccess final : public PostEventAccess {
public:
    bool isGranted() override { return granted; }

    bool granted = true;
};

/// Keeps what the system holds and the calls in order: "hold display", "hold system", "release".
class FakeKeepAwake final : public KeepAwake {
public:
    std::optional<std::string> hold(bool displayOn) override {
        calls.push_back(displayOn ? "hold display" : "hold system");
        if (holdRefusal)
            return holdRefusal;
        held = true;
        display = displayOn;
        return std::nullopt;
    }
    std::optional<std::string> release() override {
        calls.push_back("release");
        if (releaseRefusal)
            return releaseRefusal;
        held = false;
        display = false;
        return std::nullopt;
    }

    std::optional<std::string> holdRefusal;
    std::optional<std::string> releaseRefusal;
    bool held = false;
    bool display = false;
    std::vector<std::string> calls;
};

/// One simulated Mac: an owner idle since engine time 1000, the cursor at 400,300 on a
/// 1440 × 900 display, unlocked, access granted, every event posted and registered.
struct FakeMac {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeIdleSource> idle = std::make_shared<FakeIdleSource>(clock);
    std::shared_ptr<FakeCursorReader> cursor = std::make_shared<FakeCursorReader>();
    std::shared_ptr<FakeInputSender> input = std::make_shared<FakeInputSender>(clock, idle, cursor);
    std::shared_ptr<FakeMotionGuard> motionGuard = std::make_shared<FakeMotionGuard>();
    std::shared_ptr<FakeSessionState> session = std::make_shared<FakeSessionState>();
    std::shared_ptr<FakePostEventAccess> access = std::make_shared<FakePostEventAccess>();
    std::shared_ptr<FakeKeepAwake> keepAwake = std::make_shared<FakeKeepAwake>();

    FakeMac() { idle->lastInputAt = clock->now(); }

    EnginePlatform platform() const {
        return {clock, idle, input, motionGuard, cursor, session, access, keepAwake};
    }
};

using testsupport::TemporaryFolder;

/// A FileLog in a temporary folder, pinned to UTC and en_US, stamped with the fake wall clock.
class TestLog {
public:
    explicit TestLog(std::shared_ptr<const FakeClock> clock)
        : log(std::make_shared<FileLog>(folder.path, FileLog::defaultFileName, FileLog::defaultMaxBytes,
                                        Calendar("UTC", "en_US"), [clock] { return clock->wallNow(); })) {}

    /// The file's lines as written.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream file(log->fileURL());
        for (std::string line; std::getline(file, line);)
            result.push_back(line);
        return result;
    }
    /// Each line without its time stamp ("yyyy-MM-dd HH:mm:ss.SSS Z "): the level and the message.
    std::vector<std::string> messages() const { return testsupport::logMessages(log->fileURL()); }
    /// How many lines carry exactly this level and message.
    long count(const std::string& message) const {
        auto all = messages();
        return std::count(all.begin(), all.end(), message);
    }

    TemporaryFolder folder;
    std::shared_ptr<FileLog> log;
};

/// One engine on one simulated Mac, ticked as its host would tick it.
struct Rig {
    /// Verbose unless told otherwise: the test-timing override with the default intervals.
    explicit Rig(EngineTiming timing = EngineTiming::forTest(120, 60))
        : engine(mac.platform(), timing, log.log) {
        engine.onStateChange = [this](const EngineSnapshot& snapshot) { published.push_back(snapshot); };
        engine.onCursorHint = [this] { ++cursorHints; };
        engine.onMotionEnded = [this] { ++motionEnds; };
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    /// One host tick: every delay the engine asks for lies within 0.01...1 s.
    double tick() {
        double delay = engine.tick();
        EXPECT_GE(delay, 0.01) << "at " << now();
        EXPECT_LE(delay, 1.0) << "at " << now();
        return delay;
    }

    /// Ticks as the host does, waiting each returned delay, until the clock reaches `time`.
    void runUntil(double time) {
        while (now() < time)
            mac.clock->advance(tick());
    }

    void runUntil(const std::function<bool()>& done) {
        for (int ticks = 0; !done(); ++ticks) {
            ASSERT_LT(ticks, 100000) << "the awaited event never came";
            mac.clock->advance(tick());
        }
    }

    double now() const { return mac.clock->now(); }
    std::size_t sentCount(SentInput::Kind kind) const { return mac.input->of(kind).size(); }
    std::vector<double> posted(SentInput::Kind kind) const { return mac.input->postedTimes(kind); }
    /// The lines that begin with the prefix, in order.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const auto& message : log.messages()) {
            if (message.starts_with(prefix))
                result.push_back(message);
        }
        return result;
    }

    FakeMac mac;
    TestLog log{mac.clock};
    ActivityEngine engine;
    std::vector<EngineSnapshot> published;
    int cursorHints = 0;
    int motionEnds = 0;
};

} // namespace quorvel::fakes
