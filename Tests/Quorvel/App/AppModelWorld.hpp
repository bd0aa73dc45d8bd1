#pragma once

// The world an application model runs in under test: a virtual-time main loop, a pinned calendar,
// a temporary support folder, the engine's fakes, a scripted lid system, a lid queue that runs on
// the main loop, the simulated services and a system whose answers the test sets.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Dispatch/ManualQueue.hpp"
#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimActivities.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"
#include "Tests/QuorvelCore/Activity/EngineFakes.hpp"
#include "Tests/QuorvelCore/Lid/FakeLidSystem.hpp"

namespace quorvel::fixtures {

/// Engine time and wall clock from the main loop.
class LoopClock final : public EngineClock {
public:
    explicit LoopClock(std::shared_ptr<dispatch::RunLoop> loop) : loop(std::move(loop)) {}
    double now() const override { return loop->now(); }
    Date wallNow() const override { return loop->wallNow(); }

private:
    std::shared_ptr<dispatch::RunLoop> loop;
};

/// Lid work waits in its own line and runs as work of the main loop, so one thread plays both sides
/// in a fixed order; `sync` first runs everything queued before it, as a serial queue would.
class LoopLidQueue final : public LidQueue, public std::enable_shared_from_this<LoopLidQueue> {
public:
    explicit LoopLidQueue(std::shared_ptr<dispatch::RunLoop> loop) : loop(std::move(loop)) {}

    void async(std::function<void()> work) override {
        waiting.push_back(std::move(work));
        loop->post([weak = weak_from_this()] {
            if (auto queue = weak.lock())
                queue->runOne();
        });
    }
    void sync(const std::function<void()>& work) override {
        while (runOne()) {
        }
        work();
    }
    void main(std::function<void()> work) override { loop->post(std::move(work)); }

    std::size_t pendingCount() const { return waiting.size(); }

private:
    bool runOne() {
        if (waiting.empty())
            return false;
        auto work = std::move(waiting.front());
        waiting.pop_front();
        work();
        return true;
    }

    std::shared_ptr<dispatch::RunLoop> loop;
    std::deque<std::function<void()>> waiting;
};

/// The model's system calls, answered from fields the test sets; activities go to MacSim's registry.
class FakeAppSystem final : public AppSystem {
public:
    bool fileExists(const std::string& macPath) override { return files.contains(macPath); }
    bool preflightPostEventAccess() override { return postEventAccess; }
    bool isProcessTrusted() override { return trusted; }
    void requestPostEventAccess() override { ++accessRequests; }
    ActivityToken beginActivity(std::uint64_t options, const std::string& reason) override {
        return activities->beginActivity(options, reason);
    }
    void endActivity(ActivityToken token) override { activities->endActivity(token); }
    void observeWake(std::function<void()> handler) override { wakeObservers.push_back(std::move(handler)); }
    std::vector<std::optional<std::string>> runningBundleIdentifiers() override {
        ++runningReads;
        return running;
    }
    void setAppearance(const std::optional<std::string>& name) override { appearances.push_back(name); }
    std::optional<std::string> bundleIdentifier() override { return bundle; }
    AppLocation location() override { return place; }
    std::vector<std::string> preferredLanguages() override { return languages; }
    bool hasClamshellState() override { return clamshellState; }
    bool hasInternalBattery() override { return internalBattery; }
    std::optional<bool> readSleepDisabled() override { return sleepDisabled; }

    void wake() {
        auto observers = wakeObservers;
        for (const auto& observer : observers)
            observer();
    }

    std::set<std::string> files;
    bool postEventAccess = true;
    bool trusted = true;
    int accessRequests = 0;
    std::shared_ptr<macsim::SimActivities> activities = std::make_shared<macsim::SimActivities>();
    std::vector<std::function<void()>> wakeObservers;
    std::vector<std::optional<std::string>> running;
    int runningReads = 0;
    std::vector<std::optional<std::string>> appearances;
    std::optional<std::string> bundle = std::string("example.quorvel.Quorvel");
    AppLocation place = AppLocation::applications;
    std::vector<std::string> languages{"en-US"};
    bool clamshellState = true;
    bool internalBattery = true;
    std::optional<bool> sleepDisabled = false;
};

/// One machine for one model. Make the model with `make()` after setting up files and answers.
class AppModelWorld {
public:
    /// 2023-11-14 22:13:20 UTC.
    static constexpr double startUnix = 1'700'000'000;

    AppModelWorld() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-model-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            support = pattern;
        engineMac.clock->time = 0;
        engineMac.idle->lastInputAt = 0;
        engineWorld.clock->follow([loop = loop] { return loop->now(); });
    }
    ~AppModelWorld() {
        model.reset();
        // Work the centre still holds would keep it alive.
        notificationQueue->runAll();
        std::error_code ignored;
        std::filesystem::remove_all(support, ignored);
    }
    AppModelWorld(const AppModelWorld&) = delete;
    AppModelWorld& operator=(const AppModelWorld&) = delete;

    AppModelDependencies dependencies() {
        AppModelDependencies deps;
        deps.mainLoop = loop;
        deps.log = logCapture.log;
        deps.timing = timing;
        deps.calendar = Calendar("UTC", "en_US");
        deps.supportFolder = support;
        deps.engineWorld = engineWorld;
        auto platform = engineMac.platform();
        platform.clock = std::make_shared<LoopClock>(loop);
        deps.enginePlatform = platform;
        deps.lidSystem = lidSystem;
        deps.lidQueue = lidQueue;
        deps.system = system;
        deps.loginItems = loginItems;
        deps.notificationCenter = notificationCenter;
        deps.workspace = workspace;
        deps.cursorHint = cursorHint;
        deps.installRule = [this](LidRule::Completion completion) {
            ++installPrompts;
            loop->post([this, completion = std::move(completion)] {
                if (!installAnswer) {
                    system->files.insert(AppModel::ruleFile);
                    lidSystem->ruleFile = true;
                    lidSystem->ruleAllows = true;
                }
                completion(installAnswer);
            });
        };
        deps.runPrivileged = [this](const std::string& command, const std::string& prompt,
                                    LidRule::Completion completion) {
            privileged.push_back({command, prompt});
            loop->post([this, completion = std::move(completion)] {
                if (!removalAnswer) {
                    system->files.erase(AppModel::ruleFile);
                    lidSystem->ruleFile = false;
                    lidSystem->ruleAllows = false;
                }
                completion(removalAnswer);
            });
        };
        deps.shortVersion = "1.4.2";
        deps.reviewURL = reviewURL;
        return deps;
    }

    std::shared_ptr<AppModel> make() {
        model = AppModel::make(dependencies());
        return model;
    }

    Date wallNow() const { return loop->wallNow(); }
    /// Runs what is due now.
    void settle() { loop->runUntilIdle(); }

    /// The settings file as JSON; an empty object when there is none.
    nlohmann::json savedSettings() const {
        std::ifstream file(support / SettingsStore::fileName);
        if (!file)
            return nlohmann::json::object();
        return nlohmann::json::parse(file, nullptr, false);
    }
    void writeSettings(const AppSettings& settings) const {
        std::ofstream(support / SettingsStore::fileName) << settings.toJSON().dump();
    }
    /// Makes the support folder unwritable for the store (the settings file becomes a folder).
    void breakSettingsFile() const {
        std::filesystem::remove(support / SettingsStore::fileName);
        std::filesystem::create_directories(support / SettingsStore::fileName / "blocker");
    }
    std::vector<std::string> logLines() const { return logCapture.lines(); }
    bool logged(const std::string& line) const {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    long countLogged(const std::string& line) const {
        auto lines = logLines();
        return std::count(lines.begin(), lines.end(), line);
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop =
        std::make_shared<dispatch::VirtualRunLoop>(1000, Date::fromUnix(startUnix));
    EngineTiming timing;
    LogCapture logCapture;
    std::filesystem::path support;
    fakes::FakeMac engineMac;
    /// What the engine host hears the session and its notices through.
    macsim::SimEngineWorld engineWorld = macsim::SimEngineWorld::laptop();
    std::shared_ptr<FakeLidSystem> lidSystem = std::make_shared<FakeLidSystem>();
    std::shared_ptr<LoopLidQueue> lidQueue = std::make_shared<LoopLidQueue>(loop);
    std::shared_ptr<FakeAppSystem> system = std::make_shared<FakeAppSystem>();
    /// The Mac's hot keys, where the model registers its shortcut.
    std::shared_ptr<macsim::SimHotKeys> hotKeys = engineWorld.hotKeys;
    std::shared_ptr<macsim::SimLoginItems> loginItems = std::make_shared<macsim::SimLoginItems>();
    std::shared_ptr<dispatch::ManualQueue> notificationQueue = std::make_shared<dispatch::ManualQueue>("un");
    std::shared_ptr<macsim::SimUserNotificationCenter> notificationCenter =
        std::make_shared<macsim::SimUserNotificationCenter>(notificationQueue);
    std::shared_ptr<macsim::SimWorkspace> workspace = std::make_shared<macsim::SimWorkspace>();
    std::shared_ptr<HeadlessCursorHint> cursorHint = std::make_shared<HeadlessCursorHint>();
    std::optional<std::string> installAnswer;
    std::optional<std::string> removalAnswer;
    int installPrompts = 0;
    std::vector<std::pair<std::string, std::string>> privileged;
    std::optional<std::string> reviewURL;
    std::shared_ptr<AppModel> model;
};

} // namespace quorvel::fixtures
