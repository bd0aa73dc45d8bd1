/*
 * The application's delegate. While it is constructed, it reads the English privacy-pane strings
 * and any test timing override, then builds the model and status bar controller. On launch it
 * either runs a tool mode (orb bench or snapshots) or does the normal start-up: it logs the start,
 * observes the single-instance show request, checks for the T2 chip in the background, and starts
 * the controller, model and updater. Show requests, reopen and notification responses all lead to
 * the main or settings window. Callbacks hold weak pointers, so they do nothing once the delegate
 * is gone.
 */
#include "Quorvel/App/AppDelegate.hpp"

#include <string_view>

#include "MacSim/Foundation.hpp"
#include "MacSim/PropertyList.hpp"
#include "MacSim/SimState.hpp"
#include "Quorvel/App/AppPaths.hpp"
#include "Quorvel/App/SingleInstance.hpp"
#include "Quorvel/UI/MacModel.hpp"
#include "Quorvel/UI/OrbBench.hpp"
#include "Quorvel/UI/Snapshots.hpp"
#include "QuorvelCore/Support/ProductName.hpp"

namespace quorvel {

namespace {

// Splits on colons and drops empty pieces: 30:5 gives {30, 5}, and ::7: gives {7}.
std::vector<std::string> piecesBetweenColons(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        if (colon == std::string::npos)
            colon = text.size();
        if (colon > start)
            pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

/// The part of the application's services the interface's windows work with.
InterfaceServices interfaceServices(const AppDelegate::Services& services) {
    return {services.mainLoop,  services.windowServer, services.application, services.updater,
            services.resources, services.workspace,    services.loginItems,  services.mainBundle};
}

} // namespace

// The Private token limits construction to make, so the delegate is always owned by a shared_ptr
// and weak_from_this works.
std::shared_ptr<AppDelegate> AppDelegate::make(std::shared_ptr<FileLog> log,
                                               std::vector<std::string> arguments, Services services) {
    return std::make_shared<AppDelegate>(Private{}, std::move(log), std::move(arguments),
                                         std::move(services));
}

AppDelegate::AppDelegate(Private, std::shared_ptr<FileLog> sharedLog,
                         std::vector<std::string> launchArguments, Services platform)
    : log(std::move(sharedLog)), arguments(std::move(launchArguments)), services(std::move(platform)) {
    services.mainLoop->assertMainThread();
    // This happens before the model and controller exist. A missing or malformed table is passed
    // on as nullopt.
    SystemNames::setAccessibility(
        SystemNames::accessibility(privacyPaneEnglishStrings(services.mac->sandbox())));
    EngineTiming timing = settleTiming(arguments, *log);
    appModel = services.makeModel(log, timing);
    controller = StatusBarController::make(appModel, interfaceServices(services));
}

AppDelegate::~AppDelegate() {
    if (showObserver)
        services.distributedCenter->removeObserver(*showObserver);
}

bool AppDelegate::isToolModeLaunch(const std::vector<std::string>& arguments) {
    // Any argument that begins with either flag counts, whatever follows the flag.
    for (const auto& argument : arguments) {
        if (argument.starts_with(Snapshots::flag) || argument.starts_with(OrbBench::flag))
            return true;
    }
    return false;
}

EngineTiming AppDelegate::settleTiming(const std::vector<std::string>& arguments, FileLog& log) {
    const auto text = TestTimingOverride::find(arguments);
    if (!text)
        return EngineTiming{};
    const auto timing = TestTimingOverride::parse(text);
    if (!timing) {
        log.warn("Ignored an invalid test timing override \"" + *text +
                 "\" (expected <idle s>:<interval s>, 2\u2013600).");
        return EngineTiming{};
    }
    // The pieces as they were written, not as they were read.
    const auto pieces = piecesBetweenColons(*text);
    // For the text 30:5 this logs start after 30 s idle, one pulse every 5 s.
    log.info("Test timing override: start after " + pieces.at(0) + " s idle, one pulse every " +
             pieces.at(1) + " s.");
    return *timing;
}

std::optional<SystemNames::EnglishTable>
AppDelegate::privacyPaneEnglishStrings(const macsim::Sandbox& sandbox) {
    const auto text = macsim::SimState::readFile(sandbox.hostPath(privacyStringTable));
    if (!text)
        return std::nullopt;
    const auto table = macsim::PropertyList::fromXml(*text);
    if (!table || table->kind != macsim::PropertyList::Kind::dictionary)
        return std::nullopt;
    const auto* english = table->find("en");
    if (!english || english->kind != macsim::PropertyList::Kind::dictionary)
        return std::nullopt;
    SystemNames::EnglishTable strings;
    // Keys whose values are not strings are kept with nullopt, so a present but unusable key stays
    // distinct from an absent one.
    for (const auto& [key, value] : english->dictionary) {
        if (value.kind == macsim::PropertyList::Kind::string)
            strings[key] = value.string;
        else
            strings[key] = std::nullopt;
    }
    return strings;
}

// This is the same test launch uses, so terminate skips stopping a model that a tool mode never
// started.
bool AppDelegate::runsToolMode() const {
    return OrbBench::seconds(arguments).has_value() || Snapshots::folder(arguments).has_value();
}

void AppDelegate::applicationDidFinishLaunching() {
    services.mainLoop->assertMainThread();
    // Bench mode returns without terminating and without starting the model or controller.
    if (const auto seconds = OrbBench::seconds(arguments)) {
        const bool offscreen = OrbBench::value(arguments).value_or("").ends_with(OrbBench::offscreenSuffix);
        OrbBench::run(*seconds, offscreen,
                      {services.mainLoop, services.application, services.windowServer, services.screen});
        return;
    }
    if (const auto folder = Snapshots::folder(arguments)) {
        // Snapshot mode records any failure and terminates at once; normal start-up below never
        // runs.
        toolModeFailed = !Snapshots::run(appModel, *folder, *log, interfaceServices(services));
        services.application->terminate();
        return;
    }

    const bool trusted = services.system->isProcessTrusted();
    // A trusted process always counts as having access.
    const bool access = services.system->preflightPostEventAccess() || trusted;
    log->info(std::string(productDisplayName) + " " + AppPaths::version(services.mainBundle) +
              " started on macOS " + macsim::operatingSystemVersionString() + "; Accessibility access " +
              (access ? "on" : "off") + " (AXIsProcessTrusted: " + (trusted ? "yes" : "no") + ").");

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    showObserver = services.distributedCenter->addObserver(SingleInstance::showRequest(),
                                                           std::string(SingleInstance::bundleIdentifier),
                                                           [weak](const macsim::SimDistributedNotification&) {
                                                               if (auto self = weak.lock())
                                                                   self->showRequested();
                                                           });

    // The notification delegate is set only when the bundle has an identifier.
    if (services.mainBundle.bundleIdentifier)
        services.notificationCenter->setDelegate(weak);

    // The profiler may take seconds; the lid panel reads the answer later without waiting.
    hardwareCheck = std::make_unique<dispatch::BackgroundQueue>(dispatch::QualityOfService::utility, 1);
    // The answer is discarded here; the call is made for its effect.
    hardwareCheck->async([] { MacModel::hasT2(); });

    // The controller is installed before the model starts, and the first-run window follows both.
    controller->install();
    appModel->start();
    controller->showFirstRunIfNeeded();
    services.updater->start(log);
}

void AppDelegate::applicationWillTerminate() {
    services.mainLoop->assertMainThread();
    if (runsToolMode())
        return;
    appModel->stop();
    log->info(std::string(productDisplayName) + " quit.");
}

void AppDelegate::showRequested() {
    services.mainLoop->assertMainThread();
    // With the menu bar icon hidden, settings open instead of the main window.
    if (appModel->settings->showMenuBarIcon)
        controller->showMain();
    else
        controller->showSettings();
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    showRequested();
    // Shows the window itself, then returns false.
    return false;
}

void AppDelegate::didReceive(const macsim::SimUserNotificationCenter::Response&,
                             std::function<void()> completionHandler) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The window opens on a later main-loop turn, while the completion handler runs now, before
    // it.
    services.mainLoop->post([weak] {
        if (auto self = weak.lock())
            self->controller->showMain();
    });
    if (completionHandler)
        completionHandler();
}

} // namespace quorvel
