// The process entry: the log first, then, outside the tool modes, the move offer and the hand-over to
// a running copy; then the error and SIGTERM handling, the delegate, and the main loop until quit.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/AsioRunLoop.hpp"
#include "MacSim/ConsoleInterface.hpp"
#include "MacSim/KeptFile.hpp"
#include "MacSim/KeptMachineState.hpp"
#include "MacSim/SimActivities.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimConsole.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimMachineCommands.hpp"
#include "MacSim/SimUpdateFramework.hpp"
#include "MacSim/SimUserNotificationCenter.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/App/AppDelegate.hpp"
#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/AppPaths.hpp"
#include "Quorvel/App/MacAppSystem.hpp"
#include "Quorvel/App/MoveToApplications.hpp"
#include "Quorvel/App/ProcessLog.hpp"
#include "Quorvel/App/RunningMac.hpp"
#include "Quorvel/App/ShellPlatform.hpp"
#include "Quorvel/App/SingleInstance.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/ApplicationLink.hpp"
#include "Quorvel/UI/CursorHintPanel.hpp"
#include "Quorvel/UI/DisplayPresence.hpp"
#include "Quorvel/UI/InterfaceMemory.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Windows/ConsoleScreen.hpp"
#include "ViewKit/Windows/StandardUpdateUserDriver.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

Updater::Bundle updaterBundle(const macsim::SimBundle& bundle) {
    Updater::Bundle facts{bundle.bundleIdentifier, {}, AppPaths::shortVersion(bundle)};
    if (bundle.infoDictionary) {
        for (const auto& [key, value] : bundle.infoDictionary->dictionary) {
            if (value.kind == macsim::PropertyList::Kind::string)
                facts.info[key] = value.string;
        }
    }
    return facts;
}

/// The Mac's stores tell the log of their files: a problem as an error, the recovery as information.
macsim::StoreReports logReports(const std::shared_ptr<FileLog>& log) {
    return {[log](const std::string& problem) { log->error(problem); },
            [log](const std::string& message) { log->info(message); }};
}

/// SIGTERM stays pending until the main loop reads it as an event. Blocked before anything else runs,
/// and so in every thread, which all inherit the mask, it can never end the process by itself.
void blockSigterm() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
}

/// The simulated owner's console (scripts/mac): the machine's commands and the interface's.
struct OwnerConsole {
    std::unique_ptr<macsim::SimConsole> console;
    std::shared_ptr<macsim::SimMachineCommands> machine;
};

OwnerConsole startOwnerConsole(const std::shared_ptr<macsim::SimMac>& mac,
                               const std::shared_ptr<macsim::KeptMachineState>& keptMachine,
                               const std::shared_ptr<FileLog>& log, const macsim::SimEngineWorld& world,
                               const std::shared_ptr<dispatch::RunLoop>& mainLoop,
                               const std::shared_ptr<viewkit::WindowServer>& windowServer) {
    OwnerConsole owner{std::make_unique<macsim::SimConsole>(mac->sandbox(), mainLoop),
                       macsim::SimMachineCommands::make(mac, world, mainLoop, keptMachine)};
    owner.machine->registerWith(*owner.console);
    // The window server shows what the Mac's settings hold, from now on and at each change.
    auto screen = std::make_shared<viewkit::ConsoleScreen>(windowServer, world.input);
    screen->showDisplaySettings(mac->displaySettings());
    owner.machine->onDisplaySettingsChange = [weak = std::weak_ptr(screen)](const auto& settings) {
        if (const auto shown = weak.lock())
            shown->showDisplaySettings(settings);
    };
    macsim::ConsoleInterface::registerCommands(*owner.console, screen);
    owner.console->onError = [log](const std::string& problem) { log->error(problem); };
    owner.console->onRecovery = [log](const std::string& message) { log->info(message); };
    if (const auto problem = owner.console->start()) {
        std::fprintf(stderr, "MacSim: the owner's console does not start: %s\n", problem->c_str());
        return {};
    }
    return owner;
}

int run(const std::vector<std::string>& arguments) {
    // The simulated Mac this process runs on, in the host user's home.
    const auto folder = RunningMac::defaultFolder();
    const auto mac = folder ? RunningMac::open(*folder) : nullptr;
    if (!mac) {
        std::fprintf(stderr, "Quorvel: no simulated Mac at %s.\n",
                     folder ? folder->c_str() : "the home folder (there is none)");
        return 1;
    }
    auto mainLoop = std::make_shared<dispatch::AsioRunLoop>();

    // 1. The log.
    const auto logFolder = ProcessLog::folder();
    auto log = ProcessLog::make(logFolder.value_or(mac->libraryFolder() / "Logs" / "Quorvel"));

    // 2. and 3. Outside the tool modes, the move offer and the hand-over to a running copy.
    std::error_code ignored;
    const auto mainBundle =
        macsim::SimBundle::main(mac->sandbox(), fs::read_symlink("/proc/self/exe", ignored));
    auto shell = ShellPlatform::make(mac, mainBundle, mainLoop);
    // The show request of a later copy is heard from the moment this copy can be found: its mailbox
    // opens before the system lists it, and what arrives keeps until the observer is registered.
    auto onMain = [mainLoop](std::function<void()> work) { mainLoop->post(std::move(work)); };
    auto distributedCenter = std::make_shared<macsim::SimDistributedCenter>(mac->sandbox(), onMain);
    distributedCenter->listen();
    // The system lists every application it launches.
    const auto listing =
        shell.runningApps->registerCurrentProcess(mainBundle.bundleIdentifier, mainBundle.bundlePath);
    if (!AppDelegate::isToolModeLaunch(arguments)) {
        MoveToApplications::offerIfNeeded(*log, shell);
        if (SingleInstance::handOverToRunningInstance(*log, shell))
            return 0;
    }

    // 4. and 5. An error nobody catches reaches the log; SIGTERM becomes an orderly quit.
    ProcessLog::installUnexpectedErrorHandler();
    auto application = std::make_shared<macsim::SimApplicationObject>(mainLoop, shell.application);
    std::weak_ptr<macsim::SimApplicationObject> weakApplication = application;
    mainLoop->onSignal(SIGTERM, [log, weakApplication] {
        log->info("Received SIGTERM; quitting.");
        if (auto running = weakApplication.lock())
            running->terminate();
    });

    // 6. The delegate, with the Mac's services.
    auto world = RunningMac::engineWorld(mainLoop);
    // The Mac as its owner left it when an application last ended: display settings, lid, battery,
    // display brightness, screen lock, access.
    const auto keptMachine = std::make_shared<macsim::KeptMachineState>(*mac, logReports(log));
    keptMachine->restore(*mac, world);
    DisplayPresence::setShared(DisplayPresence::make(world));
    // The window server composes the simulated displays; its text comes from the bundle's fonts.
    const auto resources = AppPaths::resourcesFolder();
    auto textSystem = viewkit::TextSystem::make(resources / "fonts.conf");
    if (!textSystem)
        std::fprintf(stderr, "Quorvel: no fonts in %s; the interface draws no text.\n", resources.c_str());
    auto windowServer = std::make_shared<viewkit::WindowServer>(mainLoop, world.displays,
                                                                world.workspaceNotifications, textSystem);
    // What the Mac's input delivers to the applications reaches the windows, at the cursor.
    windowServer->followInput(world.input);
    linkApplication(*shell.application, windowServer);
    windowServer->setRegionSettings(mac->regionSettings());
    auto system = std::make_shared<MacAppSystem>(world, shell.files, mainBundle, shell.application,
                                                 std::make_shared<macsim::SimActivities>());
    // The Mac keeps the application's notification permission and login item when it ends.
    const auto identifier = mainBundle.bundleIdentifier.value_or("");
    const auto permissionFile = macsim::SimUserNotificationCenter::fileFor(*mac, identifier);
    auto notificationCenter =
        permissionFile ? std::make_shared<macsim::SimUserNotificationCenter>(*permissionFile, logReports(log))
                       : std::make_shared<macsim::SimUserNotificationCenter>();
    const auto loginItemFile = macsim::SimLoginItems::fileFor(*mac, identifier);
    auto loginItems = loginItemFile ? std::make_shared<macsim::SimLoginItems>(*loginItemFile, logReports(log))
                                    : std::make_shared<macsim::SimLoginItems>();
    // The update framework finds its settings in the application's preferences on the Mac.
    auto framework = std::make_shared<macsim::SimUpdateFramework>(mainBundle, mac, logReports(log));
    auto workspace = std::make_shared<macsim::SimWorkspace>();
    // The framework shows its own windows, such as a check by hand's outcome, on the window server.
    framework->setUserDriver(viewkit::StandardUpdateUserDriver::make(mainLoop, windowServer));

    AppDelegate::Services services;
    services.mainLoop = mainLoop;
    services.application = application;
    services.mac = mac;
    services.mainBundle = mainBundle;
    services.windowServer = windowServer;
    services.textSystem = textSystem;
    services.resources = resources;
    services.workspace = workspace;
    services.loginItems = loginItems;
    services.distributedCenter = distributedCenter;
    services.notificationCenter = notificationCenter;
    services.system = system;
    services.updater =
        Updater::make(mainLoop, framework, updaterBundle(mainBundle), MoveToApplications::location(shell));
    services.makeModel = [mainLoop, world, system, notificationCenter, mainBundle, workspace, loginItems,
                          windowServer, mac](std::shared_ptr<FileLog> sharedLog, EngineTiming timing) {
        AppModelDependencies parts;
        parts.mainLoop = mainLoop;
        parts.log = sharedLog;
        parts.timing = timing;
        parts.calendar = RunningMac::calendar(*mac);
        parts.engineWorld = world;
        parts.system = system;
        parts.loginItems = loginItems;
        parts.notificationCenter = notificationCenter;
        parts.workspace = workspace;
        parts.cursorHint = CursorHintPanel::make(mainLoop, windowServer);
        parts.shortVersion = AppPaths::shortVersion(mainBundle);
        return AppModel::make(std::move(parts));
    };
    auto delegate = AppDelegate::make(log, arguments, std::move(services));
    application->setDelegate(delegate);
    // Only a copy that runs normally serves the owner's console: not a tool mode, not a second copy.
    const auto ownerConsole = delegate->runsToolMode()
                                  ? OwnerConsole{}
                                  : startOwnerConsole(mac, keptMachine, log, world, mainLoop, windowServer);
    // The tool modes open and close windows on their own and end soon.
    const auto interfaceMemory =
        delegate->runsToolMode() ? nullptr : InterfaceMemory::watch(*windowServer, mainLoop);
    // What the application changes of the Mac's hardware itself (the display's brightness) is kept, as
    // the console's changes are; the tool modes stage scenes and leave the Mac as they found it.
    if (!delegate->runsToolMode())
        macsim::KeptMachineState::keepHardwareChanges(keptMachine, mac, world.session);

    // 7. and 8. A menu-bar application without a Dock icon, until quit.
    application->setActivationPolicy(macsim::SimSharedApplication::ActivationPolicy::accessory);
    application->run();
    return delegate->exitStatus();
}

} // namespace

int main(int argc, char** argv) {
    blockSigterm();
    const std::vector<std::string> arguments(argv, argv + argc);
    if (!AppDelegate::isToolModeLaunch(arguments))
        InterfaceMemory::configureAllocator();
    try {
        return run(arguments);
    } catch (...) {
        ProcessLog::reportUnexpectedError(std::current_exception());
        std::abort();
    }
}
