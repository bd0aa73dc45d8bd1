/*
 * Exercises the surfaces the status-bar controller shows besides its icon: the popover, Settings,
 * the main window, the first run and the lid panel. Each test builds a fresh StatusBarRig, opens a
 * surface through showSurface or the controller's show methods, and drives the simulated owner's
 * clicks and keys, settling posted work. It then checks the window's style, its size against its
 * content's fitting size, its place on the main screen, focus, and the model's surfaceCloses,
 * firstRunOpen and firstRunDone. Layout tests rebuild a view in a standalone HostingView to
 * compare it with the live window. Later tests cover picker menus, the console's label order, the
 * log reveal, screenshot sheets and appearance forwarding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/UI/FirstRunView.hpp"
#include "Quorvel/UI/LidPanelView.hpp"
#include "Tests/Quorvel/UI/ElementQueries.hpp"
#include "Tests/Quorvel/UI/StatusBarTestRig.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using uitest::StatusBarRig;
using viewkit::StyleMask;
using viewkit::Window;
using viewkit::WindowButton;

// The cast assumes the window's content view is a HostingView; nothing checks it.
viewkit::HostingView& content(const std::shared_ptr<Window>& window) {
    return static_cast<viewkit::HostingView&>(*window->contentView());
}

/// Centred on the main screen's visible frame, and as large as its content asks.
void expectCentredAndFitted(StatusBarRig& rig, const Window& window) {
    // Only the horizontal centre is checked, within a point; the content rect must match the
    // content's fitting size within half a point.
    auto area = rig.server->mainScreen()->visibleFrame;
    EXPECT_NEAR(window.frame().midX(), area.x + area.width / 2, 1);
    auto fitting = window.contentView()->fittingSize();
    EXPECT_NEAR(window.contentRect().width, fitting.width, 0.5);
    EXPECT_NEAR(window.contentRect().height, fitting.height, 0.5);
}

void expectStyle(const Window& window, StyleMask style) {
    EXPECT_EQ(window.styleMask(), style);
}

/// What the application shows in a window of its own, or in the popover.
enum class Surface { popover, settings, main, firstRun, lidPanel };

/// Installs the rig's controller with Accessibility access as given, shows the surface the way the
/// application does, and returns its window.
std::shared_ptr<Window> showSurface(StatusBarRig& rig, Surface surface, bool accessGranted = true) {
    // Both access flags are set before install, so that refreshAccess, called right after it,
    // reads them.
    rig.world.system->postEventAccess = accessGranted;
    rig.world.system->trusted = accessGranted;
    auto& controller = rig.install();
    rig.model->refreshAccess();
    std::shared_ptr<Window> window;
    switch (surface) {
    case Surface::popover:
        controller.togglePopover();
        window = controller.popover()->window();
        break;
    case Surface::settings:
        controller.showSettings();
        window = controller.settingsWindow();
        break;
    case Surface::main:
        // With the icon shown, showMain would open the popover instead.
        rig.model->setShowMenuBarIcon(false);
        controller.showMain();
        window = controller.mainWindow();
        break;
    case Surface::firstRun:
        controller.showFirstRunIfNeeded();
        window = controller.firstRunWindow();
        break;
    case Surface::lidPanel:
        rig.model->setLid(true); // no rule yet: the model asks for the panel
        window = controller.lidPanel();
        break;
    }
    // Lets the posted work of the showing run before the window is inspected.
    rig.world.settle();
    return window;
}

// Showing Settings closes an open popover, which counts as one surface close. Closing Settings
// itself adds none, and showing it again reuses the same window.
TEST(StatusBarWindows, TheSettingsWindowIsMadeOnceAndItsCloseIsNoSurfaceClose) {
    StatusBarRig rig;
    auto& controller = rig.install();
    controller.togglePopover();
    controller.showSettings();
    EXPECT_FALSE(controller.popover()->isShown());
    EXPECT_EQ(rig.model->surfaceCloses.get(), 1);
    auto settings = controller.settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->isKey());
    EXPECT_TRUE(rig.server->isActive());
    EXPECT_EQ(settings->title(), "Settings");
    // Titled, closable and minimisable, with no resizing flag.
    expectStyle(*settings, StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable);
    expectCentredAndFitted(rig, *settings);

    settings->close();
    EXPECT_FALSE(settings->isVisible());
    // Still 1, because closing Settings is no surface close.
    EXPECT_EQ(rig.model->surfaceCloses.get(), 1);
    controller.showSettings();
    // The same window object comes back, not a new one.
    EXPECT_EQ(controller.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

// Settings cannot be zoomed. After it is minimised, choosing Settings in the popover brings the
// same window back, unminimised and key.
TEST(StatusBarWindows, TheSettingsWindowMinimisesWithItsButtonAndSettingsBringsItBack) {
    StatusBarRig rig;
    auto& controller = rig.install();
    controller.showSettings();
    auto settings = controller.settingsWindow();
    ASSERT_TRUE(settings);
    rig.world.settle();
    // Occlusion is read after settling, since posted work updates it.
    ASSERT_TRUE(settings->occlusionVisible());

    // It cannot be resized: its zoom button is dimmed and nothing takes a press on it.
    EXPECT_FALSE(settings->isButtonEnabled(WindowButton::zoom));
    // The press finds no target on the dimmed button, so it returns false.
    EXPECT_FALSE(rig.owner().clickLabel(Window::zoomButtonLabel));
    EXPECT_EQ(controller.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());

    // Minimised, it is off the screen and seen no more.
    ASSERT_TRUE(rig.owner().clickLabel(Window::miniaturizeButtonLabel));
    rig.world.settle();
    EXPECT_TRUE(settings->isMiniaturized());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(settings->occlusionVisible());

    // "Settings…" in the popover (as command-comma) brings back the same window, in front and key.
    controller.togglePopover();
    rig.world.settle();
    // The popover's Settings row, clicked by its label.
    ASSERT_TRUE(rig.owner().clickLabel("Settings\u2026"));
    rig.world.settle();
    EXPECT_EQ(controller.settingsWindow(), settings);
    EXPECT_FALSE(settings->isMiniaturized());
    EXPECT_TRUE(settings->isKey());
    EXPECT_TRUE(settings->occlusionVisible());
}

// Checks the first run, with and without access, and the lid panel. Their content sits under a
// title bar that overlaps it, so each window is the size of its view padded by that bar.
TEST(StatusBarWindows, TheFirstRunWindowAndTheLidPanelShowTheirContentBelowTheTitleBar) {
    // As the snapshot images show the first run: the view with the title bar's 28 points above it.
    const viewkit::EdgeInsets bar{Window::titleBarHeight, 0, 0, 0};
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "access granted" : "access missing");
        StatusBarRig rig;
        rig.world.system->postEventAccess = granted;
        rig.world.system->trusted = granted;
        auto& controller = rig.install();
        rig.model->refreshAccess();
        controller.showFirstRunIfNeeded();
        rig.world.settle();
        auto window = controller.firstRunWindow();
        ASSERT_TRUE(window);

        // A second FirstRunView over the same model and start time, with a no-op action, pictured
        // outside the window.
        FirstRunView view(
            rig.model, controller.startedAt(), [] {}, rig.images);
        viewkit::Environment environment;
        environment.textSystem = rig.server->textSystem();
        environment.backingScale = window->backingScaleFactor();
        viewkit::HostingView pictured(
            rig.world.loop, [&] { return view.body().padding(bar); }, environment);
        // Sized to fit, so its frame equals the window's and element frames can be compared
        // directly.
        pictured.setFrameSize(pictured.fittingSize());
        EXPECT_EQ(window->frame().size(), pictured.fittingSize());
        EXPECT_EQ(window->frame().width, 460);

        // Every element lies where the picture has it, in the window's own coordinates.
        auto live = content(window).accessibilityElements();
        auto expected = pictured.accessibilityElements();
        ASSERT_EQ(live.size(), expected.size());
        for (std::size_t index = 0; index < live.size(); ++index) {
            SCOPED_TRACE(expected[index].label);
            EXPECT_EQ(live[index].label, expected[index].label);
            EXPECT_EQ(live[index].frame, expected[index].frame);
        }
    }

    // The lid panel has the same style: its 440 points of content below the bar.
    StatusBarRig rig;
    auto& controller = rig.install();
    rig.model->setLid(true); // no rule yet: the model asks for the panel
    auto panel = controller.lidPanel();
    ASSERT_TRUE(panel);
    // Two no-op callbacks, as only the view's size is needed.
    LidPanelView view(
        rig.model, [] {}, [] {});
    viewkit::Environment environment;
    environment.textSystem = rig.server->textSystem();
    environment.backingScale = panel->backingScaleFactor();
    viewkit::HostingView alone(
        rig.world.loop, [&] { return view.body(); }, environment);
    const viewkit::Size size = alone.fittingSize();
    EXPECT_EQ(size.width, 440);
    // The panel's frame is its content plus the title bar's height above it.
    EXPECT_EQ(panel->frame().size(), (viewkit::Size{size.width, size.height + Window::titleBarHeight}));
}

// showMain opens the popover while the icon shows and the main window while it is hidden. Each
// opening decides the shortcut offer, counted by shortcutOfferShown.
TEST(StatusBarWindows, ShowMainOpensThePopoverOrWithoutTheIconTheMainWindow) {
    StatusBarRig rig;
    auto& controller = rig.install();
    // Each opening decides the shortcut offer, which counts its showings.
    rig.model->shortcutTaken.set(true);
    auto openings = [&] { return rig.model->settings->shortcutOfferShown; };

    controller.showMain();
    controller.showMain(); // an open popover stays open
    EXPECT_TRUE(controller.popover()->isShown());
    EXPECT_FALSE(controller.mainWindow());
    // The second call left the open popover as it was, so only one opening counts.
    EXPECT_EQ(openings(), 1);

    // Hiding the icon closes the popover, the first surface close.
    rig.model->setShowMenuBarIcon(false);
    EXPECT_FALSE(controller.popover()->isShown());
    EXPECT_EQ(rig.model->surfaceCloses.get(), 1);
    controller.showMain();
    auto main = controller.mainWindow();
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isKey());
    EXPECT_EQ(main->title(), "Quorvel");
    expectStyle(*main, StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable);
    expectCentredAndFitted(rig, *main);
    EXPECT_EQ(openings(), 2);
    // Showing the main window again reuses it and still counts as an opening.
    controller.showMain();
    EXPECT_EQ(controller.mainWindow(), main);
    EXPECT_EQ(openings(), 3);

    // Its close button, as the owner presses it.
    rig.owner().click({main->frame().x + 18, main->frame().maxY() - Window::titleBarHeight / 2});
    EXPECT_FALSE(main->isVisible());
    // Closing the main window counts as a surface close, unlike Settings.
    EXPECT_EQ(rig.model->surfaceCloses.get(), 2);

    // With the icon back, the popover again; the main window stays as it is.
    rig.model->setShowMenuBarIcon(true);
    controller.showMain();
    EXPECT_TRUE(controller.popover()->isShown());
    EXPECT_FALSE(main->isVisible());
    // The model's hook for the shortcut pressed while the icon is hidden.
    controller.popover()->close();
    rig.model->setShowMenuBarIcon(false);
    rig.model->onShortcutWhileHidden();
    EXPECT_TRUE(main->isVisible());
}

// The first run checks access every second, with up to 0.1 s tolerance. The timer stops when
// access is granted or the window closes, and showing the window again restarts it.
TEST(StatusBarWindows, TheFirstRunPollsAccessEverySecondUntilItIsGrantedOrTheWindowCloses) {
    StatusBarRig rig;
    rig.world.system->postEventAccess = false;
    rig.world.system->trusted = false;
    auto& controller = rig.install();
    rig.model->refreshAccess();
    // The engine reports missing access, which the first run hides, so the tooltip below reads
    // Active.
    rig.setSnapshot(EngineState::problem, ProblemReason::accessibilityMissing);
    controller.showFirstRunIfNeeded();

    auto window = controller.firstRunWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKey());
    // Full-size content under a transparent, hidden title bar; only the close button stays
    // visible.
    expectStyle(*window, StyleMask::titled | StyleMask::closable | StyleMask::miniaturizable |
                             StyleMask::fullSizeContentView);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->titleHidden());
    EXPECT_EQ(window->title(), "Quorvel");
    EXPECT_FALSE(window->isButtonHidden(WindowButton::close));
    EXPECT_TRUE(window->isButtonHidden(WindowButton::miniaturize));
    EXPECT_TRUE(window->isButtonHidden(WindowButton::zoom));
    expectCentredAndFitted(rig, *window);
    EXPECT_TRUE(rig.model->firstRunOpen.get());
    rig.world.settle();
    EXPECT_EQ(rig.button().toolTip(), "Quorvel \u2014 Active"); // the first run's own look

    const auto& timer = controller.accessTimer();
    EXPECT_TRUE(timer.isValid());
    EXPECT_EQ(timer.interval(), 1);
    EXPECT_LE(timer.tolerance(), 0.1); // a change of access shows within about a second
    // Three ticks pass with access still missing, and the timer keeps running.
    rig.world.loop->advance(3);
    EXPECT_TRUE(timer.isValid());
    EXPECT_FALSE(rig.model->accessGranted.get());

    // Granted: the next check sees it and ends the polling; the window stays.
    rig.world.system->postEventAccess = true;
    // The next tick is due 4 s after polling began: 0.999 s more stops just short of it, and 0.002
    // s more passes it.
    rig.world.loop->advance(0.999);
    EXPECT_FALSE(rig.model->accessGranted.get());
    rig.world.loop->advance(0.002);
    EXPECT_TRUE(rig.model->accessGranted.get());
    EXPECT_FALSE(timer.isValid());
    EXPECT_TRUE(window->isVisible());
    rig.world.settle();
    // Once access is granted, the first run no longer hides the engine's problem, so the problem
    // look returns.
    EXPECT_EQ(rig.button().toolTip(), "Quorvel \u2014 Needs attention");

    // Shown again while open: the same window, polling again.
    controller.showFirstRunIfNeeded();
    EXPECT_EQ(controller.firstRunWindow(), window);
    EXPECT_TRUE(timer.isValid());
    // Closing stops the timer, clears firstRunOpen and marks the first run done.
    window->close();
    EXPECT_FALSE(timer.isValid());
    EXPECT_FALSE(rig.model->firstRunOpen.get());
    EXPECT_TRUE(rig.model->settings->firstRunDone);

    // Done and granted: a later launch shows no first run.
    controller.showFirstRunIfNeeded();
    EXPECT_FALSE(window->isVisible());
}

// A first run on the first launch, closed with Done, starts movement and opens the popover. A
// first run shown later because access is still missing closes with Later and does neither. Either
// way the first run ends up done, closed and no longer polling.
TEST(StatusBarWindows, OnlyTheFirstCloseOfTheFirstRunStartsMovementAndOpensThePopover) {
    struct Case {
        std::string what;
        bool doneBefore;
        bool accessGranted;
        bool popoverOpens;
    };
    const std::vector<Case> cases{
        {"the first launch", false, true, true},
        {"a later launch, access still missing", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StatusBarRig rig;
        AppSettings saved;
        saved.firstRunDone = c.doneBefore;
        saved.installedAt = rig.world.wallNow();
        // Written before install so the model loads them, with installedAt at the current wall
        // time.
        rig.world.writeSettings(saved);
        rig.world.system->postEventAccess = c.accessGranted;
        rig.world.system->trusted = c.accessGranted;
        auto& controller = rig.install();
        rig.model->start();
        // Shown in both cases: on the first launch because it is not done, and later because
        // access is missing.
        controller.showFirstRunIfNeeded();
        rig.world.settle();
        ASSERT_TRUE(controller.firstRunWindow());
        // "Later" or "Done", as the owner presses it.
        ASSERT_TRUE(content(controller.firstRunWindow()).press(c.accessGranted ? "Done" : "Later"));
        rig.world.settle();

        EXPECT_FALSE(controller.firstRunWindow()->isVisible());
        EXPECT_TRUE(rig.model->settings->firstRunDone);
        EXPECT_FALSE(rig.model->firstRunOpen.get());
        EXPECT_FALSE(controller.accessTimer().isValid());
        EXPECT_EQ(controller.popover()->isShown(), c.popoverOpens);
        // Movement is scheduled exactly when the popover opens.
        EXPECT_EQ(rig.model->snapshot->motionStartsAt.has_value(), c.popoverOpens);
        rig.model->stop();
    }
}

// Opening the lid panel closes the popover, and showing it again while open brings the same window
// forward. Cancel, Continue or a refused password prompt closes the panel and drops it, so the
// next showing makes a new one.
TEST(StatusBarWindows, TheLidPanelIsBroughtForwardWhileOpenAndMadeAnewAfterCancelOrProceed) {
    StatusBarRig rig;
    auto& controller = rig.install();
    controller.togglePopover();
    rig.model->setLid(true); // no rule yet: the model asks for the panel
    EXPECT_FALSE(controller.popover()->isShown());
    auto first = controller.lidPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isKey());
    EXPECT_EQ(first->level(), 8);
    // Titled with full-size content but not closable; all three title-bar buttons are hidden
    // below.
    expectStyle(*first, StyleMask::titled | StyleMask::fullSizeContentView);
    EXPECT_TRUE(first->titlebarAppearsTransparent());
    EXPECT_TRUE(first->titleHidden());
    for (auto button : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom})
        EXPECT_TRUE(first->isButtonHidden(button));
    expectCentredAndFitted(rig, *first);

    controller.showLidPanel();
    EXPECT_EQ(controller.lidPanel(), first);
    ASSERT_TRUE(content(first).press("Cancel"));
    EXPECT_FALSE(first->isVisible());
    // Cancel releases the controller's reference, not only the window's visibility.
    EXPECT_FALSE(controller.lidPanel());
    rig.world.settle();

    controller.showLidPanel();
    auto second = controller.lidPanel();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    ASSERT_TRUE(content(second).press("Continue"));
    // After Continue the panel stays up until the settled prompt answers.
    EXPECT_TRUE(second->isVisible()); // while the password prompt is up
    // The prompt was asked for exactly once.
    EXPECT_EQ(rig.world.installPrompts, 1);
    rig.world.settle();
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(controller.lidPanel());
    EXPECT_TRUE(rig.model->lidRuleInstalled.get());

    // A refused prompt closes the panel too.
    rig.world.installAnswer = "Cancelled.";
    controller.showLidPanel();
    auto third = controller.lidPanel();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    ASSERT_TRUE(content(third).press("Continue"));
    rig.world.settle();
    EXPECT_FALSE(third->isVisible());
    EXPECT_FALSE(controller.lidPanel());
}

TEST(StatusBarWindows, EscapeAndCommandWActInEachWindowAsOnThePlatform) {
    struct Case {
        const char* name;
        Surface surface;
        bool commandW;
        bool closes;
    };
    // Escape cancels where a view offers a cancel (or in a transient popover); command-W is the close
    // button's key, so a window without one stays.
    const Case cases[] = {
        {"Escape in the popover", Surface::popover, false, true},
        {"command-W in the popover", Surface::popover, true, false},
        {"Escape in Settings", Surface::settings, false, false},
        {"command-W in Settings", Surface::settings, true, true},
        {"Escape in the main window", Surface::main, false, false},
        {"command-W in the main window", Surface::main, true, true},
        {"Escape in the first run: Later", Surface::firstRun, false, true},
        {"command-W in the first run", Surface::firstRun, true, true},
        {"Escape in the lid panel: Cancel", Surface::lidPanel, false, true},
        {"command-W in the lid panel", Surface::lidPanel, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusBarRig rig;
        // Without access, the first run shows its Later button, which Escape presses.
        const auto window = showSurface(rig, c.surface, c.surface != Surface::firstRun);
        auto& controller = *rig.controller;
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isKey());
        // Taken after the showing, so only the key's own close is counted.
        const int surfaceCloses = rig.model->surfaceCloses.get();

        // Command-W is sent with its character and the command modifier, Escape with the escape
        // character.
        if (c.commandW)
            rig.owner().key(viewkit::KeyCode::w, "w", {.command = true});
        else
            rig.owner().key(viewkit::KeyCode::escape, "\x1b");
        rig.world.settle();
        EXPECT_EQ(window->isVisible(), !c.closes);
        // Closed by a key, each does what its close button (or the key's button) does.
        const bool countsAsSurfaceClose =
            c.closes && (c.surface == Surface::popover || c.surface == Surface::main);
        EXPECT_EQ(rig.model->surfaceCloses.get(), surfaceCloses + (countsAsSurfaceClose ? 1 : 0));
        // A first run closed by either key is marked done.
        if (c.surface == Surface::firstRun) {
            EXPECT_TRUE(rig.model->settings->firstRunDone);
        }
        if (c.surface == Surface::lidPanel) {
            // The lid panel is dropped exactly when the key closed it.
            EXPECT_EQ(controller.lidPanel() == nullptr, c.closes);
        }
    }
}

// Puts each Settings picker at its second option. Space then opens its menu with that option
// checked and highlighted, its row over the control. Down or Up followed by Return moves the value
// one step, while Escape, or Return alone, keeps it. A click opens the same menu with the row
// under the pointer.
TEST(StatusBarWindows, EachPickersMenuMovesOneStepFromItsValueByKeyboardAndEscapeKeepsIt) {
    namespace KeyCode = viewkit::KeyCode;
    struct Picker {
        const char* title;
        std::size_t count;
        /// Puts the setting at this option before the window opens.
        std::function<void(AppModel&, std::size_t)> set;
        /// The option the settings hold now.
        std::function<std::size_t(const AppSettings&)> read;
    };
    // Option lists for the pickers that have none in AppSettings; read returns an index into them.
    const std::array<ShortcutChoice, 4> shortcuts{
        ShortcutChoice::optionShiftM, ShortcutChoice::controlOptionM, ShortcutChoice::controlOptionCommandM,
        ShortcutChoice::none};
    const std::array<AppTheme, 3> themes{AppTheme::auto_, AppTheme::light, AppTheme::dark};
    // Yields the list's size for a value not in the list, which never equals a valid index.
    auto indexOf = [](const auto& options, const auto& value) {
        return std::size_t(std::find(options.begin(), options.end(), value) - options.begin());
    };
    const Picker pickers[] = {
        {"Turn off after", AppSettings::autoOffOptions.size(),
         [](AppModel& model, std::size_t i) { model.setAutoOff(AppSettings::autoOffOptions[i]); },
         [&](const AppSettings& s) { return indexOf(AppSettings::autoOffOptions, s.autoOffHours); }},
        {"Ends after", AppSettings::lidTimerOptions.size(),
         [](AppModel& model, std::size_t i) { model.setLidTimer(AppSettings::lidTimerOptions[i]); },
         [&](const AppSettings& s) { return indexOf(AppSettings::lidTimerOptions, s.lidTimerHours); }},
        {"Sleep at battery", AppSettings::lidBatteryOptions.size(),
         [](AppModel& model, std::size_t i) { model.setLidBatteryFloor(AppSettings::lidBatteryOptions[i]); },
         [&](const AppSettings& s) { return indexOf(AppSettings::lidBatteryOptions, s.lidBatteryFloor); }},
        {"Keyboard shortcut", shortcuts.size(),
         [&](AppModel& model, std::size_t i) { model.setShortcut(shortcuts[i]); },
         [&](const AppSettings& s) { return indexOf(shortcuts, s.shortcut); }},
        {"Theme", themes.size(), [&](AppModel& model, std::size_t i) { model.setTheme(themes[i]); },
         [&](const AppSettings& s) { return indexOf(themes, s.theme); }},
    };
    // Each from its value, in turn: one step down, one back up, a step abandoned, the value itself.
    struct Step {
        const char* name;
        std::vector<std::uint16_t> keys;
        int moves;
    };
    // The steps run in turn from wherever the previous one left the value; +1, −1, 0 and 0 bring
    // it back to index 1.
    const Step steps[] = {
        {"Space, Down, Return", {KeyCode::space, KeyCode::downArrow, KeyCode::returnKey}, 1},
        {"Space, Up, Return", {KeyCode::space, KeyCode::upArrow, KeyCode::returnKey}, -1},
        {"Space, Up, Escape", {KeyCode::space, KeyCode::upArrow, KeyCode::escape}, 0},
        {"Space, Return", {KeyCode::space, KeyCode::returnKey}, 0},
    };
    for (const Picker& picker : pickers) {
        SCOPED_TRACE(picker.title);
        StatusBarRig rig;
        auto& controller = rig.install();
        // A value inside the list, so that both arrows have somewhere to go.
        picker.set(*rig.model, 1);
        controller.showSettings();
        rig.world.settle();
        auto settings = controller.settingsWindow();
        ASSERT_TRUE(settings);
        auto& view = content(settings);
        // Space and Tab are sent with their characters and other keys with none; each press is
        // settled.
        auto press = [&](std::uint16_t key) {
            rig.owner().key(key, key == KeyCode::space ? " " : key == KeyCode::tab ? "\t" : "");
            rig.world.settle();
        };
        // Tabs through the window's controls, up to 20 presses, until the picker has focus.
        for (int tabs = 0; tabs < 20 && view.focusedLabel() != picker.title; ++tabs)
            press(KeyCode::tab);
        ASSERT_EQ(view.focusedLabel(), picker.title);
        auto control = uitest::element(view, picker.title);
        ASSERT_TRUE(control);
        // Converted to screen coordinates so it can be compared with the menu window's frame.
        const viewkit::Rect onScreen = settings->convertRectToScreen(control->frame);

        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const std::size_t before = picker.read(rig.model->settings.get());
            press(step.keys.front());
            // The menu opens with the checked item highlighted, its row over the control.
            auto menu = rig.server->openMenu();
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->highlightedIndex(), before);
            EXPECT_TRUE(menu->items()[before].checked);
            const viewkit::Rect frame = menu->menuWindow()->frame();
            // Rows are measured from the menu's top, so maxY minus the row's centre is the row's
            // centre on screen, which must equal the control's.
            EXPECT_EQ(frame.maxY() - menu->rowRect(before).midY(), onScreen.midY());
            for (std::size_t key = 1; key < step.keys.size(); ++key)
                press(step.keys[key]);
            EXPECT_FALSE(rig.server->openMenu());
            EXPECT_EQ(picker.read(rig.model->settings.get()), std::size_t(int(before) + step.moves));
        }

        // A click opens it the same way: the checked item highlighted under the pointer.
        const std::size_t value = picker.read(rig.model->settings.get());
        // The pointer presses the control's centre.
        rig.owner().click(onScreen.center());
        rig.world.settle();
        auto menu = rig.server->openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->highlightedIndex(), value);
        const viewkit::Rect frame = menu->menuWindow()->frame();
        const viewkit::Rect row = menu->rowRect(value);
        // The highlighted row, in screen coordinates with y counted up from the menu's bottom,
        // must contain the pointer.
        EXPECT_TRUE((viewkit::Rect{frame.x + row.x, frame.maxY() - row.maxY(), row.width, row.height})
                        .contains(onScreen.center()));
        // Escape closes the menu and leaves the value as it was.
        press(KeyCode::escape);
        EXPECT_FALSE(rig.server->openMenu());
        EXPECT_EQ(picker.read(rig.model->settings.get()), value);
    }
}

// Reads each surface's clickable targets as the console lists them, skipping the menu bar, and
// compares the labels in reading order.
TEST(StatusBarWindows, TheConsoleListsEachSurfacesLabelsInRowsAsTheyAreRead) {
    struct Case {
        const char* name;
        Surface surface;
        bool accessGranted;
        std::vector<std::string> read;
    };
    const std::vector<std::string> popover{
        "Pause",     "Cursor movement", "1 min",          "2 min",
        "5 min",     "Click",           "Move the mouse", "Keep awake with lid closed.",
        "Settings…", "Quit Quorvel"};
    // The main window shows the popover's content under its close and minimise buttons.
    std::vector<std::string> main{"close button", "minimize button"};
    main.insert(main.end(), popover.begin(), popover.end());
    // Buttons side by side whose tops differ by a point (a bordered one is two points taller) are one
    // row, read from the left.
    const Case cases[] = {
        {"the popover", Surface::popover, true, popover},
        {"Settings",
         Surface::settings,
         true,
         {"close button", "minimize button", "Turn off after", "Keep screen on while locked", "Ends after",
          "Sleep at battery", "Dim screen with lid closed", "Start at login", "Show menu bar icon",
          "Keyboard shortcut", "Theme", "Quit Quorvel"}},
        {"the main window", Surface::main, true, main},
        {"the first run", Surface::firstRun, true, {"close button", "Done"}},
        {"the first run without access",
         Surface::firstRun,
         false,
         {"close button", "Later", "Open System Settings"}},
        {"the lid panel", Surface::lidPanel, true, {"Cancel", "Continue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusBarRig rig;
        ASSERT_TRUE(showSurface(rig, c.surface, c.accessGranted));
        std::vector<std::string> read;
        // The whole 1440 × 900 display is read.
        for (const auto& line :
             viewkit::ConsoleLabels::lines(rig.server->clickableTargets(), {0, 0, 1440, 900}))
            if (line.place != "menu bar")
                read.push_back(line.label);
        EXPECT_EQ(read, c.read);
    }
}

// For each appearance, shoots the first run, Settings, the lid panel and the main window, each on
// a fresh rig, and writes the shots side by side.
TEST(StatusBarWindows, TheWindowsSheetShowsEachWindowAsTheOwnerSeesIt) {
    for (auto appearance : {viewkit::Appearance::light, viewkit::Appearance::dark}) {
        std::vector<viewkit::Image> shots;
        for (int which = 0; which < 4; ++which) {
            StatusBarRig rig;
            auto& controller = rig.install();
            rig.server->setSystemAppearance(appearance);
            // The icon is hidden only for the main window, since showMain opens that window only
            // then.
            rig.model->setShowMenuBarIcon(which != 3);
            std::shared_ptr<Window> window;
            switch (which) {
            case 0:
                controller.showFirstRunIfNeeded();
                window = controller.firstRunWindow();
                break;
            case 1:
                controller.showSettings();
                window = controller.settingsWindow();
                break;
            case 2:
                controller.showLidPanel();
                window = controller.lidPanel();
                break;
            default:
                controller.showMain();
                window = controller.mainWindow();
                break;
            }
            rig.world.settle();
            ASSERT_TRUE(window);
            auto display = rig.server->composeDisplay(macsim::SimEngineWorld::builtinDisplay);
            auto frame = window->frame();
            // The window with 30 points on each side, 20 above and 40 below. Its top-down y is 900
            // − maxY − 20, so a window whose top is at 700 gives 180.
            viewkit::Rect around{frame.x - 30, 900 - frame.maxY() - 20, frame.width + 60, frame.height + 60};
            auto crop = viewkit::Image::make(around.size(), 2);
            viewkit::Painter painter(crop);
            // The display is drawn shifted by the crop's origin, so the crop starts at that point
            // of the display.
            painter.drawImage(display, {-around.x, -around.y, 1440, 900});
            shots.push_back(crop);
        }
        uitest::writeSheet(uitest::sideBySide(shots, 0),
                           std::string("statusbar-windows-") +
                               (appearance == viewkit::Appearance::dark ? "dark" : "light") + ".png");
    }
}

// showLog selects the log file in the file viewer when the file exists, and opens the log's folder
// when it does not.
TEST(StatusBarWindows, TheLogIsShownInTheFinderOrElseItsFolderIsOpened) {
    StatusBarRig rig;
    auto& controller = rig.install();
    auto& log = *rig.model->log();
    // Removed first so that the folder fallback is seen.
    fs::remove(log.fileURL());
    controller.showLog();
    EXPECT_EQ(rig.world.workspace->openedFiles(), std::vector<fs::path>{log.folder()});
    EXPECT_TRUE(rig.world.workspace->fileViewerSelections().empty());

    // Writing a line gives the log its file again, so the next showLog selects it.
    log.info("A line.");
    controller.showLog();
    EXPECT_EQ(rig.world.workspace->fileViewerSelections(),
              std::vector<std::vector<fs::path>>{{log.fileURL()}});
}

// The application's activation and its named appearance reach the window server, which applies
// them to the Settings window.
TEST(StatusBarWindows, TheApplicationsActivationAndAppearanceReachTheWindowServer) {
    StatusBarRig rig;
    auto& controller = rig.install();
    // Installing the item does not activate the application; showing Settings does.
    EXPECT_FALSE(rig.server->isActive());
    controller.showSettings();
    EXPECT_TRUE(rig.server->isActive());
    const auto& settings = controller.settingsWindow();

    struct Case {
        std::optional<std::string> name;
        std::optional<viewkit::Appearance> appearance;
    };
    // The system is light, so the window falls back to light when the application names no
    // appearance.
    rig.server->setSystemAppearance(viewkit::Appearance::light);
    for (const auto& c :
         {Case{"NSAppearanceNameDarkAqua", viewkit::Appearance::dark},
          Case{"NSAppearanceNameAqua", viewkit::Appearance::light}, Case{std::nullopt, std::nullopt}}) {
        // The platform's dark and light appearance names map to dark and light, and no name clears
        // the application's appearance.
        rig.shared->setAppearance(c.name);
        EXPECT_EQ(rig.server->applicationAppearance(), c.appearance);
        EXPECT_EQ(settings->effectiveAppearance(), c.appearance.value_or(viewkit::Appearance::light));
    }
}

} // namespace
