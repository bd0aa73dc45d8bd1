/*
 * Tests the first-run window's content through FirstRunStage, which builds an app model from
 * AppModelWorld, a FirstRunView over it with a close callback that counts closes, and a
 * HostingView that pads the view 28 points at the top. Changes to the model (idle threshold,
 * shortcut, access permission) reach the host through the view's onNeedsRebuild hook.
 * world.settle() then runs the virtual loop so the rebuilt tree is in place before any query.
 * Tests read labels and frames with the uitest helpers, type Return or Escape, send mouse events,
 * compare rendered pixels, or write snapshot sheets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/App/SystemLinks.hpp"
#include "Quorvel/UI/FirstRunView.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/BundleResources.hpp"
#include "Tests/Quorvel/UI/ElementQueries.hpp"
#include "Tests/Quorvel/UI/PaneName.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;

/// The first-run view over a model of its own, hosted as its window would host it, with 28 points above
/// as snapshots give it.
class FirstRunStage {
public:
    // The view's start time is 4 seconds before the world's wall clock. The rebuild hook is set
    // only after host exists because it captures the host pointer. Members are destroyed in
    // reverse order: host first, then the view its body closure points to, and world last.
    explicit FirstRunStage(bool dark = false) {
        model = world.make();
        view = std::make_unique<FirstRunView>(
            model, world.wallNow().addingSeconds(-4), [this] { ++closes; }, resources);
        host = std::make_unique<HostingView>(
            world.loop,
            [view = view.get()] {
                return view->body().padding(EdgeInsets{28, 0, 0, 0});
            },
            uitest::environment(dark));
        view->onNeedsRebuild = [host = host.get()] { host->setNeedsRebuild(); };
    }

    // rebuildNow builds the tree at once; settle then runs whatever the build scheduled on the
    // virtual loop.
    void show() {
        host->rebuildNow();
        world.settle();
    }
    void setShortcut(ShortcutChoice choice) { model->setShortcut(choice); }
    // Counts elements whose label matches exactly, so a glyph shown on two key caps counts twice.
    std::size_t count(const std::string& label) {
        auto all = uitest::labels(*host);
        return std::count(all.begin(), all.end(), label);
    }

    fixtures::AppModelWorld world;
    std::shared_ptr<AppModel> model;
    int closes = 0;
    std::unique_ptr<FirstRunView> view;
    std::unique_ptr<HostingView> host;
};

TEST(FirstRunView, SentenceCountsTheIdleMinutes) {
    struct Case {
        std::int64_t minutes;
        std::string opening;
    };
    // One minute takes the singular "minute"; 2 and 5 take the plural.
    const std::vector<Case> cases{{1, "After 1 minute without input,"},
                                  {2, "After 2 minutes without input,"},
                                  {5, "After 5 minutes without input,"}};
    for (const auto& c : cases) {
        const std::string expected =
            c.opening + " the cursor moves around the screen like a person. Click or press a key to "
                        "get it back. Your screen stays on.";
        EXPECT_EQ(FirstRunView::sentence(c.minutes), expected);
        FirstRunStage s;
        // The threshold is set before show, so the very first build already carries the new
        // sentence.
        s.model->setIdleThreshold(c.minutes);
        s.show();
        EXPECT_TRUE(uitest::has(*s.host, expected)) << c.minutes;
    }
}

TEST(FirstRunView, KeyCapsSpellTheShortcutAndNoShortcutKeepsTheRowsLine) {
    struct Case {
        ShortcutChoice shortcut;
        std::vector<std::string> glyphs;
    };
    const std::vector<Case> cases{{ShortcutChoice::optionShiftM, {"⌥", "⇧", "M"}},
                                  {ShortcutChoice::controlOptionM, {"⌃", "⌥", "M"}},
                                  {ShortcutChoice::controlOptionCommandM, {"⌃", "⌥", "⌘", "M"}},
                                  {ShortcutChoice::none, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.glyphs));
        EXPECT_EQ(FirstRunView::keycaps(c.shortcut), c.glyphs);
        FirstRunStage s;
        s.setShortcut(c.shortcut);
        s.show();
        // Sums the exact-label count of every possible glyph. The total must equal the case's
        // glyph count, e.g. controlOptionCommandM gives 1 + 1 + 1 + 1 = 4 and none gives 0.
        std::size_t chips = 0;
        for (const auto& glyph : {"⌥", "⇧", "⌃", "⌘", "M"})
            chips += s.count(glyph);
        EXPECT_EQ(chips, c.glyphs.size());
        EXPECT_EQ(uitest::has(*s.host, "Pause or resume from any app"), !c.glyphs.empty());
        // Between the menu-bar row and the login row: 14 points, the shortcut row, 10 points. Without a
        // shortcut the row is invisible but still one line of body text tall; key caps are 22 points.
        const Rect menuBar = uitest::element(*s.host, "Quorvel lives in the menu bar.")->frame;
        const Rect login = uitest::element(*s.host, "Starts at login. Change it in Settings.")->frame;
        // Recovers the shortcut row's height from the gap between the neighbouring rows. It takes
        // login.y, subtracts the menu-bar label's bottom and half of (30 minus that label's
        // height), and subtracts the 14- and 10-point spacings. E.g. a 16-point label ending at
        // 100 with a 22-point row puts login.y at 100 + 7 + 14 + 22 + 10 = 153, and 153 − 100 − 7
        // − 24 = 22.
        const double row = login.y - menuBar.maxY() - (30 - menuBar.height) / 2 - 14 - 10;
        EXPECT_EQ(row, c.glyphs.empty() ? menuBar.height : 22);
        // The fitted width must be FirstRunView::width in every case, with or without key caps.
        EXPECT_EQ(s.host->fittingSize().width, FirstRunView::width);
    }
}

TEST(FirstRunView, CardAndButtonsFlipLiveWithTheAccessPermission) {
    FirstRunStage s;
    s.model->accessGranted.set(false);
    s.show();
    // The asking size is kept so the test can later confirm that revoking the permission returns
    // exactly to it.
    const Size asking = s.host->fittingSize();
    const std::vector<std::string> askingLabels{"Allow Accessibility", "Later", "Open System Settings"};
    for (const auto& label : askingLabels)
        EXPECT_TRUE(uitest::has(*s.host, label)) << label;
    EXPECT_FALSE(uitest::has(*s.host, "Done"));

    // The permission changes after show, so the update has to come through the model and
    // onNeedsRebuild; settle lets the scheduled rebuild run.
    s.model->accessGranted.set(true);
    s.world.settle();
    EXPECT_TRUE(uitest::has(*s.host, "Accessibility is on"));
    EXPECT_TRUE(uitest::has(*s.host, "Done"));
    for (const auto& label : askingLabels)
        EXPECT_FALSE(uitest::has(*s.host, label)) << label;
    const Size granted = s.host->fittingSize();
    // The granted form must be shorter than the asking form, while both keep the fixed width
    // checked below.
    EXPECT_LT(granted.height, asking.height);

    s.model->accessGranted.set(false);
    s.world.settle();
    EXPECT_TRUE(uitest::has(*s.host, "Open System Settings"));
    EXPECT_EQ(s.host->fittingSize(), asking);
    EXPECT_EQ(asking.width, FirstRunView::width);
    EXPECT_EQ(granted.width, FirstRunView::width);
}

TEST(FirstRunView, ReturnAndEscapeMapToTheButtonsOfEachForm) {
    struct Case {
        bool granted;
        bool escape;
        int closes;
        int accessRequests;
    };
    // Return presses each form's default button: in the asking form it requests access without
    // closing, and in the granted form it closes. Escape closes only the asking form and does
    // nothing once access is granted.
    const std::vector<Case> cases{
        {false, false, 0, 1}, // Return: Open System Settings
        {false, true, 1, 0},  // Escape: Later
        {true, false, 1, 0},  // Return: Done
        {true, true, 0, 0},   // Escape: nothing to cancel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "granted " << c.granted << " escape " << c.escape);
        FirstRunStage s;
        s.model->accessGranted.set(c.granted);
        s.show();
        // The key's return value is not checked; the effects are read from the close count and the
        // world's system fake.
        c.escape ? uitest::typeEscape(*s.host) : uitest::typeReturn(*s.host);
        s.world.settle();
        EXPECT_EQ(s.closes, c.closes);
        EXPECT_EQ(s.world.system->accessRequests, c.accessRequests);
        if (c.accessRequests) {
            // A Return that requests access must also open the Accessibility settings link, and
            // only that link, once.
            EXPECT_EQ(s.world.workspace->openedURLs(),
                      std::vector<std::string>{SystemLinks::accessibility()});
        }
    }
}

TEST(FirstRunView, RenamedPaneNamesTheCardAndChangesWhy) {
    struct Case {
        std::string pane;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"Accessibility", "macOS asks you to allow this. "},
        {"Privacy & Security Control", "macOS calls this control of your Mac and access to your data. "}};
    for (const auto& c : cases) {
        PaneName name(c.pane);
        // whyText depends only on the current pane name: the pane-specific prefix followed by
        // whySentence.
        EXPECT_EQ(FirstRunView::whyText(), c.prefix + FirstRunView::whySentence);
        FirstRunStage s;
        s.model->accessGranted.set(false);
        s.show();
        EXPECT_TRUE(uitest::has(*s.host, "Allow " + c.pane)) << c.pane;
        EXPECT_TRUE(uitest::has(*s.host, FirstRunView::whyText()));
        EXPECT_TRUE(uitest::has(*s.host, "Turn on Quorvel under " + c.pane + ".")) << c.pane;
        EXPECT_TRUE(uitest::has(*s.host, "Click Open System Settings."));
        EXPECT_EQ(s.host->fittingSize().width, FirstRunView::width);
        // After the grant, the heading names the pane as it is currently called.
        s.model->accessGranted.set(true);
        s.world.settle();
        EXPECT_TRUE(uitest::has(*s.host, c.pane + " is on")) << c.pane;
    }
}

TEST(FirstRunView, OrbCountsFromStartUpAndIsOnlyAPicture) {
    struct Case {
        double seconds;
        const char* label;
    };
    const std::vector<Case> cases{{0, "0:00"}, {65, "1:05"}, {3600, "1:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::AppModelWorld world;
        auto model = world.make();
        // The view starts c.seconds before now, so its orb should read that elapsed time, e.g. 65
        // seconds as 1:05.
        FirstRunView view(model, world.wallNow().addingSeconds(-c.seconds), [] {});
        // The orb alone with a label, drawn where the view draws its orb (centred at the top): the
        // ball and its label match the expected label's and not a neighbouring second's.
        Image shown = uitest::render(
            world.loop, [&] { return view.body(); }, false);
        // Renders a lone 136-point orb with the given label and counts the pixels in its central
        // square (points 30–106 both ways, doubled into pixels) that differ from the same area of
        // the full view by more than two 8-bit steps in any channel.
        auto differingFrom = [&](const std::string& label) {
            Image orb = uitest::render(
                world.loop, [&] { return OrbView(OrbView::Look::running, label).body().frame(136, 136); },
                false);
            // Pixel offset of the orb across the full view: centred in the view's width, then
            // doubled. Rows need no offset because this view is rendered without the stage's
            // 28-point top padding.
            const int left = static_cast<int>((FirstRunView::width - 136) / 2 * 2);
            int differing = 0;
            for (int x = 30 * 2; x < 106 * 2; ++x) {
                for (int y = 30 * 2; y < 106 * 2; ++y) {
                    Color a = shown.pixel(left + x, y), b = orb.pixel(x, y);
                    const double far = std::max(
                        {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
                    differing += far > 2.0 / 255 ? 1 : 0;
                }
            }
            return differing;
        };
        EXPECT_EQ(differingFrom(c.label), 0);
        // A label one second later must differ in more than 20 pixels, which shows the zero count
        // above depends on the label.
        EXPECT_GT(differingFrom(Presentation::elapsed(Date{0}, Date{c.seconds + 1})), 20);
    }

    // Clicks on the orb do nothing and VoiceOver skips it.
    FirstRunStage s;
    s.show();
    for (const auto& element : s.host->accessibilityElements())
        EXPECT_FALSE(element.frame.contains({FirstRunView::width / 2, 28 + 68})) << element.label;
    Event event;
    event.locationInWindow = {FirstRunView::width / 2, 28 + 68};
    // A full move, press and release at the orb's centre must neither close the window nor request
    // access.
    for (auto type : {EventType::mouseMoved, EventType::leftMouseDown, EventType::leftMouseUp}) {
        event.type = type;
        s.host->mouseEvent(event);
    }
    s.world.settle();
    EXPECT_EQ(s.closes, 0);
    EXPECT_EQ(s.world.system->accessRequests, 0);
}

// The two first-run scenes of the snapshots: asking for the permission, and once it is granted.
TEST(FirstRunView, Sheets) {
    // Writes four snapshot images, asking and granted in light and dark, each rendered over a
    // fixed backdrop colour picked by appearance.
    for (bool granted : {false, true}) {
        for (bool dark : {false, true}) {
            FirstRunStage s(dark);
            s.model->accessGranted.set(granted);
            s.show();
            uitest::writeSheet(s.host->render(dark ? Color::hex(0x323232) : Color::hex(0xECECEC)),
                               std::string(granted ? "first-run-granted" : "first-run") +
                                   (dark ? "-dark.png" : "-light.png"));
        }
    }
}

} // namespace
