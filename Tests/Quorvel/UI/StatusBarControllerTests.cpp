/*
 * Tests the status-bar controller through StatusBarRig. Each test builds a fresh rig and drives
 * the model's snapshot, settings and flags, or the simulated owner's clicks. It then lets posted
 * work run with world.settle(), or moves the run loop's virtual clock, and inspects the status
 * button, the controller's counters or its menu. Icon looks are compared pixel by pixel with
 * images composed by MenuBarImages, and animation frames are told apart by the cached bitmap each
 * name yields. Menus are flattened into Row values for comparison, and two sheet tests write
 * screenshots of the menu bar's right end, the menu and the popover.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/KeyboardNavigation.hpp"
#include "Tests/Quorvel/UI/BundleResources.hpp"
#include "Tests/Quorvel/UI/StatusBarTestRig.hpp"
#include "Tests/Support/TemporaryFolder.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Windows/StandardUpdateUserDriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using uitest::StatusBarRig;
using Updates = StatusBarRig::Updates;
using viewkit::Appearance;
using viewkit::MouseButton;

// The text shared by the tooltip, the accessibility label and the icon description for the
// running, waiting and first-run looks. Lid mode appends lidLine to it, and an update line comes
// after both.
const std::string active = "Quorvel \u2014 Active";
const std::string lidLine = "\nKeep awake with lid closed: on";

/// Whether two bitmaps have the same size and the same pixels.
testing::AssertionResult samePixels(const viewkit::Image& actual, const viewkit::Image& expected) {
    // Sizes are compared first so the loop below can read both images within the same bounds.
    if (actual.pixelWidth() != expected.pixelWidth() || actual.pixelHeight() != expected.pixelHeight())
        return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.pixelHeight(); ++y)
        for (int x = 0; x < actual.pixelWidth(); ++x)
            if (auto same = viewkit::sameColor(actual.pixel(x, y), expected.pixel(x, y), 1.0 / 255); !same)
                return same << " at pixel " << x << ", " << y;
    return testing::AssertionSuccess();
}

/// The surface of an image's 2x bitmap, which the image cache hands out for every use.
const void* bitmap(const fs::path& folder, const std::string& name) {
    // Yields null when the image cannot be loaded from the folder, as when an animation frame was
    // left out of a copied folder; shownName then never matches that name.
    auto image = MenuBarImages::templateImage(folder, name, false);
    // This pointer can stand for a name only because the cache hands out the same bitmap each
    // time.
    return image ? image->representation(2)->surface() : nullptr;
}

// Each case sets, on a fresh rig, the engine state, problem, first-run and access flags, lid mode,
// updates, appearance and contrast. It then expects one image on the button, and one text for its
// tooltip, its accessibility label and the controller's icon description.
TEST(StatusBarIcon, TheLookFollowsTheStateTheFirstRunLidModeUpdatesAndTheMenuBar) {
    struct Case {
        std::string what;
        EngineState state;
        ProblemReason problem;
        bool firstRunOpen;
        bool accessGranted;
        bool lidOn;
        bool update;
        bool dark;
        bool increasedContrast;
        std::string name;
        std::string tooltip;
    };
    using enum EngineState;
    const ProblemReason none = ProblemReason::none, missing = ProblemReason::accessibilityMissing;
    // Waiting shows the running image and locked the paused one. Lid mode keeps menubar-on and
    // changes only the tint, whatever the appearance or contrast.
    const std::vector<Case> cases{
        {"running", active, none, false, true, false, false, false, false, "menubar-on", ::active},
        {"waiting", waitingForIdle, none, false, true, false, false, true, false, "menubar-on", ::active},
        {"paused", paused, none, false, true, false, false, false, false, "menubar-paused",
         "Quorvel \u2014 Paused"},
        {"locked", locked, none, false, true, false, false, false, false, "menubar-paused",
         "Quorvel \u2014 Screen locked"},
        {"access missing", problem, missing, false, false, false, false, false, false, "menubar-problem",
         "Quorvel \u2014 Needs attention"},
        // The first run asks for the access it misses: that is no problem to show.
        {"access missing in the first run", problem, missing, true, false, false, false, false, false,
         "menubar-on", ::active},
        {"granted, the engine not yet told", problem, missing, true, true, false, false, false, false,
         "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"another problem in the first run", problem, ProblemReason::unknown, true, false, false, false,
         false, false, "menubar-problem", "Quorvel \u2014 Needs attention"},
        {"lid mode", active, none, false, true, true, false, false, false, "menubar-on", ::active + lidLine},
        {"lid mode, dark", active, none, false, true, true, false, true, false, "menubar-on",
         ::active + lidLine},
        {"lid mode, more contrast", active, none, false, true, true, false, false, true, "menubar-on",
         ::active + lidLine},
        {"update", paused, none, false, true, false, true, false, false, "menubar-paused",
         "Quorvel \u2014 Paused\nUpdate available: 2.0"},
        {"lid mode and update", active, none, false, true, true, true, false, false, "menubar-on",
         ::active + lidLine + "\nUpdate available: 2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StatusBarRig rig;
        // The updater is set up before install, so the controller's first drawing already knows
        // whether an update was found.
        rig.setUpdates(c.update ? Updates::found : Updates::upToDate);
        rig.install();
        rig.setSnapshot(c.state, c.problem);
        rig.model->firstRunOpen.set(c.firstRunOpen);
        rig.model->accessGranted.set(c.accessGranted);
        rig.model->lidOn.set(c.lidOn);
        rig.server->setSystemAppearance(c.dark ? Appearance::dark : Appearance::light);
        rig.server->setAccessibilityDisplayOptions({.increaseContrast = c.increasedContrast});
        // Runs the redraws the changes posted; until then the button may still show an older look.
        rig.world.settle();

        // The expected image is composed with the update dot first and the lid tint over it, so
        // "lid mode and update" tints a dotted menubar-on.
        auto expected = *MenuBarImages::templateImage(resources, c.name, false);
        if (c.update)
            expected = MenuBarImages::withUpdateDot(expected);
        if (c.lidOn)
            expected = MenuBarImages::lidTinted(expected, c.dark, c.increasedContrast);
        auto& button = rig.button();
        ASSERT_TRUE(button.image());
        // Compared at the 2x representation, the scale of the simulated laptop's display.
        EXPECT_TRUE(samePixels(*button.image(), *expected.representation(2)));
        EXPECT_EQ(button.imageIsTemplate(), !c.lidOn); // the system must not recolour the lid's colour
        EXPECT_EQ(button.toolTip(), c.tooltip);
        EXPECT_EQ(button.accessibilityLabel(), c.tooltip);
        EXPECT_EQ(rig.controller->icon()->accessibilityDescription, c.tooltip);
    }
}

// Counts the controller's icon drawings. A drawing happens only when the look changes, and a newly
// made status item draws at once.
TEST(StatusBarIcon, TheItemAndItsFirstDrawingComeWithTheSettingAndEqualLooksDrawOnce) {
    StatusBarRig rig;
    rig.make();
    // The setting is off before install, so install makes no item and draws nothing.
    rig.model->update([](AppSettings& value) { value.showMenuBarIcon = false; });
    rig.controller->install();
    rig.world.settle();
    EXPECT_FALSE(rig.controller->statusItem());
    EXPECT_EQ(rig.controller->iconDraws(), 0u);

    // The item is made with the setting and drawn at once.
    rig.model->setShowMenuBarIcon(true);
    // No settle is needed: turning the setting on makes the item and draws it within the call.
    ASSERT_TRUE(rig.controller->statusItem());
    EXPECT_EQ(rig.controller->iconDraws(), 1u);
    // Paused differs from the first look, so it costs the second drawing.
    rig.setSnapshot(EngineState::paused);
    EXPECT_EQ(rig.controller->iconDraws(), 2u);

    // Many renders, one look.
    for (int i = 0; i < 3; ++i)
        rig.setSnapshot(EngineState::paused);
    // Each change here leaves the look as it was: the same state, flags unchanged or false, Reduce
    // Motion, and no update found. So the count is still 2 after settling.
    rig.model->firstRunOpen.set(false);
    rig.model->accessGranted.set(rig.model->accessGranted.get());
    rig.model->lidOn.set(false);
    rig.server->setAccessibilityDisplayOptions({.reduceMotion = true});
    rig.setUpdates(Updates::upToDate);
    rig.world.settle();
    EXPECT_EQ(rig.controller->iconDraws(), 2u);

    // A new appearance is a new look, drawn once however often it is told.
    rig.server->setSystemAppearance(Appearance::dark);
    rig.world.settle();
    EXPECT_EQ(rig.controller->iconDraws(), 3u);
    rig.setSnapshot(EngineState::paused);
    // The same snapshot and the same appearance again change nothing, so the count stays at 3.
    rig.server->setSystemAppearance(Appearance::dark);
    rig.world.settle();
    EXPECT_EQ(rig.controller->iconDraws(), 3u);

    // An update found while the icon shows: the dot and the tooltip's line come with one drawing.
    rig.framework->scriptChecks({"2.0", std::nullopt});
    rig.updater->controller()->updater().runScheduledCheck();
    rig.world.settle();
    // A single drawing carries both the dot and the tooltip's update line.
    EXPECT_EQ(rig.controller->iconDraws(), 4u);
    EXPECT_EQ(rig.button().toolTip(), "Quorvel \u2014 Paused\nUpdate available: 2.0");
    auto dotted =
        MenuBarImages::withUpdateDot(*MenuBarImages::templateImage(resources, "menubar-paused", false));
    EXPECT_TRUE(samePixels(*rig.button().image(), *dotted.representation(2)));

    // A new item starts with an empty gate.
    rig.model->setShowMenuBarIcon(false);
    // Hiding the icon drops the item both from the controller and from the status bar.
    EXPECT_FALSE(rig.controller->statusItem());
    EXPECT_TRUE(rig.server->statusBar().items().empty());
    rig.model->setShowMenuBarIcon(true);
    // The returning item draws even though its look equals the last one drawn, which is what the
    // empty gate means.
    EXPECT_EQ(rig.controller->iconDraws(), 5u);
}

/// The name of the menu-bar image the button shows, by its bitmap.
std::string shownName(StatusBarRig& rig, const std::vector<std::string>& names) {
    const auto& image = rig.button().image();
    if (!image)
        return "none";
    for (const auto& name : names)
        if (image->surface() == bitmap(rig.images, name))
            return name;
    return "other";
}

// Steps a fresh rig through a switch in 5 ms steps of virtual time and records each image change
// with its time. On plays three frames a third of 0.25 s apart and ends at menubar-on at 0.25; off
// plays two frames 0.08 apart and ends at 0.16. Reduce Motion or a missing frame shows the final
// image at once. A switch back at 0.1 starts the off frames from there.
TEST(StatusBarIcon, TheSwitchAnimationPlaysItsFramesOnTheRunLoopsClock) {
    struct Frame {
        double at;
        std::string name;
    };
    struct Case {
        std::string what;
        bool turnOn;
        bool reduceMotion;
        std::string missingFrame;
        /// When set, the opposite switch comes at this time.
        std::optional<double> switchBackAt;
        std::vector<Frame> frames;
    };
    // About 0.0833 s, so the on frames fall at 0, 0.083, 0.167 and 0.25.
    const double third = 0.25 / 3;
    const std::vector<Case> cases{
        {"on",
         true,
         false,
         "",
         std::nullopt,
         {{0, "menubar-anim-on-1"},
          {third, "menubar-anim-on-2"},
          {2 * third, "menubar-anim-on-3"},
          {0.25, "menubar-on"}}},
        {"off",
         false,
         false,
         "",
         std::nullopt,
         {{0, "menubar-anim-off-1"}, {0.08, "menubar-anim-off-2"}, {0.16, "menubar-paused"}}},
        {"Reduce Motion", true, true, "", std::nullopt, {{0, "menubar-on"}}},
        {"a frame missing", true, false, "menubar-anim-on-2", std::nullopt, {{0, "menubar-on"}}},
        {"paused while turning on",
         true,
         false,
         "",
         0.1,
         {{0, "menubar-anim-on-1"},
          {third, "menubar-anim-on-2"},
          {0.1, "menubar-anim-off-1"},
          {0.18, "menubar-anim-off-2"},
          {0.26, "menubar-paused"}}},
    };
    // The images shownName can tell apart; any other image reads as "other".
    const std::vector<std::string> names{"menubar-on",        "menubar-paused",    "menubar-anim-on-1",
                                         "menubar-anim-on-2", "menubar-anim-on-3", "menubar-anim-off-1",
                                         "menubar-anim-off-2"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When a frame is left out, the resources are copied to a temporary folder, skipping every
        // file whose name starts with that frame's name, and the rig loads its images from there.
        testsupport::TemporaryFolder copy;
        fs::path images = resources;
        if (!c.missingFrame.empty()) {
            images = copy.path;
            for (const auto& entry : fs::directory_iterator(resources))
                if (!entry.path().filename().string().starts_with(c.missingFrame))
                    fs::copy(entry.path(), images / entry.path().filename());
        }
        StatusBarRig rig(images);
        // Written before install so the model starts with the switch opposite to the one the case
        // makes.
        rig.world.writeSettings([&] {
            AppSettings settings;
            settings.enabled = !c.turnOn;
            return settings;
        }());
        rig.install();
        // The starting snapshot agrees with the starting switch, so the icon starts in its steady
        // look.
        rig.setSnapshot(c.turnOn ? EngineState::paused : EngineState::active);
        rig.server->setAccessibilityDisplayOptions({.reduceMotion = c.reduceMotion});
        rig.world.settle();

        // The switch, then the engine's new state, as the model publishes them.
        auto flip = [&rig](bool on) {
            rig.setSettings([on](AppSettings& value) { value.enabled = on; });
            rig.setSnapshot(on ? EngineState::active : EngineState::paused);
        };
        const double start = rig.world.loop->now();
        flip(c.turnOn);
        // The image right after the flip is the first frame, at time 0.
        std::vector<Frame> seen{{0, shownName(rig, names)}};
        bool switchedBack = false;
        // 100 steps of 5 ms cover 0.5 s of virtual time, past the latest expected change at 0.26.
        for (int step = 1; step <= 100; ++step) {
            rig.world.loop->advance(0.005);
            double at = rig.world.loop->now() - start;
            // The 1e-9 slack lets summed steps that land just below 0.1 count as reaching it.
            if (c.switchBackAt && !switchedBack && at >= *c.switchBackAt - 1e-9) {
                switchedBack = true;
                flip(!c.turnOn);
            }
            // Only changes are recorded, so each frame appears once, at the first step that shows
            // it.
            if (auto name = shownName(rig, names); name != seen.back().name)
                seen.push_back({at, name});
        }
        ASSERT_EQ(seen.size(), c.frames.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].name, c.frames[i].name) << i;
            // 0.006 is a little over one step, since a change is seen only at the step after it is
            // due.
            EXPECT_NEAR(seen[i].at, c.frames[i].at, 0.006) << seen[i].name;
        }
        // Once the frames are done, nothing is animating and the timer has been invalidated.
        EXPECT_FALSE(rig.controller->isAnimating());
        EXPECT_FALSE(rig.controller->animationTimer().isValid());
        // Cases that played frames end on an image still marked as a template, since none of them
        // turns lid mode on.
        if (c.frames.size() > 1) {
            EXPECT_TRUE(rig.button().imageIsTemplate());
        }
    }
}

// A snapshot that arrives during the animation does not interrupt it: the look it brings is drawn
// once, when the frames end.
TEST(StatusBarIcon, ASnapshotDuringTheAnimationShowsWhenItEnds) {
    StatusBarRig rig;
    rig.install();
    // Turning off from paused plays the off frames, which end at 0.16; advancing 0.2 lets them
    // finish before the count is taken.
    rig.setSnapshot(EngineState::paused);
    rig.setSettings([](AppSettings& value) { value.enabled = false; });
    rig.world.loop->advance(0.2);
    const auto drawn = rig.controller->iconDraws();

    rig.setSettings([](AppSettings& value) { value.enabled = true; });
    EXPECT_TRUE(rig.controller->isAnimating());
    // 0.1 s into the on animation is past the second frame at about 0.083 and before the third at
    // about 0.167.
    rig.world.loop->advance(0.1);
    rig.setSnapshot(EngineState::locked);
    rig.world.settle();
    // The locked look is held back, so no drawing happens while frames play.
    EXPECT_EQ(rig.controller->iconDraws(), drawn);
    EXPECT_EQ(shownName(rig, {"menubar-anim-on-2"}), "menubar-anim-on-2");

    // Now 0.26 s in, past the end at 0.25, so the held look is drawn once: the locked state shows
    // menubar-paused with its own tooltip.
    rig.world.loop->advance(0.16);
    EXPECT_FALSE(rig.controller->isAnimating());
    EXPECT_EQ(rig.controller->iconDraws(), drawn + 1);
    EXPECT_EQ(shownName(rig, {"menubar-paused"}), "menubar-paused");
    EXPECT_EQ(rig.button().toolTip(), "Quorvel \u2014 Screen locked");
}

/// The right end of the menu bar and what hangs from it, as the owner's screenshot shows it.
viewkit::Image menuBarCorner(StatusBarRig& rig, double height) {
    auto display = rig.server->composeDisplay(macsim::SimEngineWorld::builtinDisplay);
    const double width = 520;
    auto crop = viewkit::Image::make({width, height}, 2);
    viewkit::Painter painter(crop);
    // Drawing at x = 520 − 1440 = −920 shifts the display left, so its right edge meets the crop's
    // right edge.
    painter.drawImage(display, {width - 1440, 0, 1440, 900});
    return crop;
}

// For each appearance, stacks 25-point strips of the menu bar's right end, one per look, and
// checks the lid disc's colour. It then writes a side-by-side sheet of the menu and the popover.
TEST(StatusBarIcon, TheMenuBarSheetShowsEachLookInBothAppearances) {
    struct Look {
        EngineState state;
        bool lidOn;
        bool update;
    };
    const std::vector<Look> looks{{EngineState::active, false, false},  {EngineState::paused, false, false},
                                  {EngineState::problem, false, false}, {EngineState::active, true, false},
                                  {EngineState::active, true, true},    {EngineState::paused, false, true}};
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        std::vector<viewkit::Image> strips;
        for (const auto& look : looks) {
            StatusBarRig rig;
            rig.setUpdates(look.update ? Updates::found : Updates::upToDate);
            rig.install();
            rig.server->setSystemAppearance(appearance);
            rig.setSnapshot(look.state, look.state == EngineState::problem ? ProblemReason::unknown
                                                                           : ProblemReason::none);
            rig.model->lidOn.set(look.lidOn);
            rig.world.settle();
            strips.push_back(menuBarCorner(rig, 25));
            // The disc, left of its power sign, in the lid's colour.
            auto frame = rig.button().frame();
            // Converts a button point to a crop pixel: 6 points left of the button's centre, less
            // the 920-point crop offset, doubled for 2x. Pixel row 25 is the middle of the
            // 50-pixel strip. For a centre at 1300 the x is (1300 − 6 − 920) × 2 = 748.
            auto disc = strips.back().pixel(static_cast<int>((frame.midX() - 6 - (1440 - 520)) * 2), 25);
            if (look.lidOn) {
                // Only the lid looks are checked, against the lid colour for the appearance
                // without added contrast, with a looser tolerance than the pixel matches above.
                EXPECT_TRUE(viewkit::sameColor(
                    disc, MenuBarImages::lidColor(appearance == Appearance::dark, false), 0.05));
            }
        }
        // Strip i goes at y = 25·i points, so the sheet is as tall as all the strips together.
        auto sheet = viewkit::Image::make({520, 25.0 * strips.size()}, 2);
        viewkit::Painter painter(sheet);
        for (std::size_t i = 0; i < strips.size(); ++i)
            painter.drawImage(strips[i], {0, 25.0 * static_cast<double>(i), 520, 25});
        uitest::writeSheet(sheet, std::string("statusbar-menubar-") +
                                      (appearance == Appearance::dark ? "dark" : "light") + ".png");

        // The menu and the popover under the item.
        StatusBarRig rig;
        rig.setUpdates(Updates::found);
        rig.install();
        rig.server->setSystemAppearance(appearance);
        // The right click opens the menu. Its tracking is cancelled before the left click, so the
        // popover shot shows no menu.
        rig.clickItem(MouseButton::right);
        auto menu = menuBarCorner(rig, 720);
        rig.server->openMenu()->cancelTracking();
        rig.clickItem();
        auto popover = menuBarCorner(rig, 720);
        uitest::writeSheet(uitest::sideBySide({menu, popover}, 0),
                           std::string("statusbar-menu-popover-") +
                               (appearance == Appearance::dark ? "dark" : "light") + ".png");
    }
}

// The menu.

struct Row {
    // A menu item reduced to what the menu test compares.
    std::string title;
    std::string key;
    viewkit::Modifiers modifiers;
    bool enabled = true;

    bool operator==(const Row&) const = default;
};

// Lets gtest print rows when two vectors of them differ: the title in quotes, the key, the
// modifier flags, and " off" for a disabled row.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "\"" << row.title << "\" " << row.key << "/" << row.modifiers.flags()
               << (row.enabled ? "" : " off");
}

std::vector<Row> rows(const viewkit::Menu& menu) {
    std::vector<Row> found;
    // Separators become a disabled "-" row. Modifiers are dropped for items without a key
    // equivalent, so a row without a shortcut equals one with empty modifiers, whatever the item
    // stores.
    for (const auto& item : menu.items()) {
        if (item.isSeparator)
            found.push_back({"-", "", {}, false});
        else
            found.push_back({item.title, item.keyEquivalent,
                             item.keyEquivalent.empty() ? viewkit::Modifiers{} : item.keyEquivalentModifiers,
                             item.isEnabled()});
    }
    return found;
}

// Compares the menu row by row. The first item reads Pause or Resume from the switch and carries
// the shortcut's key only when one is chosen and not taken. The update section appears only when
// checks are on, offers the found version, and is disabled while the framework's own check runs.
TEST(StatusBarMenu, ItsItemsFollowTheStateTheShortcutAndTheUpdater) {
    struct Case {
        std::string what;
        ShortcutChoice shortcut;
        bool taken;
        bool enabled;
        Updates updates;
        std::vector<Row> rows;
    };
    // Open keeps the default enabled flag, true; the separator constant matches what rows() makes.
    const Row open{"Open Quorvel", "", {}}, separator{"-", "", {}, false},
        quit{"Quit Quorvel", "q", {.command = true}};
    using enum ShortcutChoice;
    const std::vector<Case> cases{
        {"option-shift",
         optionShiftM,
         false,
         true,
         Updates::off,
         {{"Pause", "m", {.shift = true, .option = true}}, open, separator, quit}},
        {"control-option, paused",
         controlOptionM,
         false,
         false,
         Updates::off,
         {{"Resume", "m", {.control = true, .option = true}}, open, separator, quit}},
        {"control-option-command",
         controlOptionCommandM,
         false,
         true,
         Updates::off,
         {{"Pause", "m", {.control = true, .option = true, .command = true}}, open, separator, quit}},
        {"no shortcut", none, false, true, Updates::off, {{"Pause", "", {}}, open, separator, quit}},
        {"shortcut taken at start",
         optionShiftM,
         true,
         true,
         Updates::off,
         {{"Pause", "", {}}, open, separator, quit}},
        {"update checks on",
         optionShiftM,
         false,
         true,
         Updates::upToDate,
         {{"Pause", "m", {.shift = true, .option = true}},
          open,
          separator,
          {"Check for Updates\u2026", "", {}},
          separator,
          quit}},
        {"an update found",
         optionShiftM,
         false,
         true,
         Updates::found,
         {{"Pause", "m", {.shift = true, .option = true}},
          open,
          separator,
          {"Update to 2.0\u2026", "", {}},
          separator,
          quit}},
        {"the framework busy",
         optionShiftM,
         false,
         true,
         Updates::checkingByHand,
         {{"Pause", "m", {.shift = true, .option = true}},
          open,
          separator,
          {"Check for Updates\u2026", "", {}, false},
          separator,
          quit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StatusBarRig rig;
        rig.setUpdates(c.updates);
        rig.install();
        // makeMenu is called straight after these changes, with no settle, so it has to read the
        // model's current values.
        rig.setSettings([&c](AppSettings& value) {
            value.shortcut = c.shortcut;
            value.enabled = c.enabled;
        });
        rig.model->shortcutTaken.set(c.taken);
        EXPECT_EQ(rows(*rig.controller->makeMenu()), c.rows);
    }
}

// A left click toggles the popover. A right click or a control-click closes it and lends the menu
// for that one click. Each surface close is counted.
TEST(StatusBarMenu, TheRightButtonOrControlOpensTheMenuForOneClickAndLeftClicksToggleThePopover) {
    StatusBarRig rig;
    rig.install();
    // Set beforehand so the popover's opening can be seen to turn keyboard navigation off.
    KeyboardNavigation::shared().active.set(true);

    rig.clickItem();
    const auto& popover = rig.controller->popover();
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->positioningButton(), &rig.button());
    EXPECT_TRUE(popover->window()->isKey());
    EXPECT_TRUE(rig.server->isActive());
    EXPECT_FALSE(KeyboardNavigation::shared().active.get());
    EXPECT_EQ(popover->behavior(), viewkit::Popover::Behavior::transient);
    // It hangs below the menu bar, from the button.
    EXPECT_NEAR(popover->window()->frame().maxY(), rig.button().frame().minY(), 0.5);
    rig.clickItem();
    EXPECT_FALSE(popover->isShown());
    // Closing the popover by a click counts as one surface close.
    EXPECT_EQ(rig.model->surfaceCloses.get(), 1);

    // Each pass reopens the popover and then closes it with the menu click, raising the count from
    // 1 to 3.
    for (auto [which, modifiers] : {std::pair{MouseButton::right, viewkit::Modifiers{}},
                                    std::pair{MouseButton::left, viewkit::Modifiers{.control = true}}}) {
        rig.clickItem();
        ASSERT_TRUE(popover->isShown());
        rig.clickItem(which, modifiers);
        EXPECT_FALSE(popover->isShown());
        auto menu = rig.server->openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->anchorButton(), &rig.button());
        EXPECT_EQ(menu->items().front().title, "Pause");
        // The menu was lent to the item for that click only.
        EXPECT_FALSE(rig.controller->statusItem()->menu());
        // Cancelling tracking closes the menu before the next pass clicks.
        menu->cancelTracking();
    }
    EXPECT_EQ(rig.model->surfaceCloses.get(), 3);

    // The update item hands over to the framework, which shows its own window.
    const auto updateWindows = viewkit::StandardUpdateUserDriver::make(rig.world.loop, rig.server);
    rig.framework->setUserDriver(updateWindows);
    // Set after install: the scheduled check finds 2.0, so the menu offers "Update to 2.0…".
    rig.setUpdates(Updates::found);
    rig.clickItem(MouseButton::right);
    EXPECT_TRUE(rig.owner().clickLabel("Update to 2.0\u2026"));
    ASSERT_TRUE(updateWindows->shownWindow());
    EXPECT_EQ(updateWindows->heading(), "A new version is available");
    EXPECT_EQ(updateWindows->text(), "Version 2.0 is available. Would you like to install it now?");

    rig.clickItem(MouseButton::right);
    EXPECT_TRUE(rig.owner().clickLabel("Quit Quorvel"));
    EXPECT_TRUE(rig.application->isTerminating());
}

// Resume, chosen from the menu, schedules cursor movement to start 2.5 s after the current wall
// time; Pause clears it.
TEST(StatusBarMenu, ResumeFromTheMenuStartsMovementByHandAndPauseDoesNot) {
    StatusBarRig rig;
    AppSettings saved;
    saved.enabled = false;
    // Saved paused, with installedAt at the current wall time.
    saved.installedAt = rig.world.wallNow();
    rig.world.writeSettings(saved);
    rig.install();
    // Started so the snapshot carries motionStartsAt, and stopped at the end before the rig is
    // torn down.
    rig.model->start();
    rig.world.settle();

    rig.clickItem(MouseButton::right);
    ASSERT_TRUE(rig.owner().clickLabel("Resume"));
    EXPECT_TRUE(rig.model->settings->enabled);
    EXPECT_EQ(rig.model->snapshot->motionStartsAt, rig.world.wallNow().addingSeconds(2.5));

    rig.clickItem(MouseButton::right);
    ASSERT_TRUE(rig.owner().clickLabel("Pause"));
    EXPECT_FALSE(rig.model->settings->enabled);
    EXPECT_FALSE(rig.model->snapshot->motionStartsAt.has_value());
    rig.model->stop();
}

} // namespace
