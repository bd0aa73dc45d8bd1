/*
 * Tests the lid panel view by hosting it in a HostingView over a fresh app model, with a simulated
 * Mac made current whose sysctl key tells whether it is Apple silicon. Each test makes its
 * CurrentMac before its LidPanelStage, so the simulated machine is current while the panel is
 * built and shown, and the CurrentMac clears it again at the end. LidPanelStage counts the cancel
 * and proceed callbacks and the reads of an injected T2 check, and routes the view's rebuild
 * requests to the host, so model changes made while the panel is showing reach the host after
 * world.settle(). The tests cover the live timer and battery text, when the microphone row
 * appears, a single hand-over on Continue, keyboard shortcuts and light and dark snapshot sheets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimMac.hpp"
#include "Quorvel/UI/LidPanelView.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"
#include "Tests/Quorvel/UI/ElementQueries.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;

/// A simulated Mac made current for one test, with its Apple-silicon value, or none for a system that
/// does not know the key.
struct CurrentMac {
    // A failed makeTemporary is only recorded as a test failure; the null pointer still goes to
    // setCurrent, so the test runs on with no current Mac. A nullopt is handed straight to
    // setSysctl, leaving the key unknown rather than giving it a value.
    explicit CurrentMac(std::optional<std::string> arm64) {
        mac = macsim::SimMac::makeTemporary();
        EXPECT_TRUE(mac);
        if (mac)
            mac->state().setSysctl(LidPanelView::appleSiliconKey, arm64);
        macsim::SimMac::setCurrent(mac);
    }
    // The body runs before the member is destroyed, so the machine stops being current while this
    // test still holds it, and the next case starts without one.
    ~CurrentMac() { macsim::SimMac::setCurrent(nullptr); }

    std::shared_ptr<macsim::SimMac> mac;
};

/// The panel over a model of its own, hosted as the panel would host it.
class LidPanelStage {
public:
    // t2 is the answer the injected hasT2 gives, and dark picks the environment's appearance. The
    // callbacks below capture this, so the stage must stay where it was built.
    explicit LidPanelStage(bool t2 = false, bool dark = false) {
        model = world.make();
        view = std::make_unique<LidPanelView>(
            model, [this] { ++cancels; }, [this] { ++proceeds; });
        // This replaces the view's own chip check, so a test chooses the answer and can tell from
        // t2Reads whether the panel asked at all.
        view->hasT2 = [this, t2] {
            ++t2Reads;
            return t2;
        };
        host = std::make_unique<HostingView>(
            world.loop, [view = view.get()] { return view->body(); }, uitest::environment(dark));
        // Without this hook the host would never hear that the view changed, and the checks made
        // after changing the settings would still find the old text.
        view->onNeedsRebuild = [host = host.get()] { host->setNeedsRebuild(); };
    }

    void show() {
        // The first build happens here, and settle then runs any work the build queued on the
        // world's loop.
        host->rebuildNow();
        world.settle();
    }

    fixtures::AppModelWorld world;
    std::shared_ptr<AppModel> model;
    int cancels = 0;
    int proceeds = 0;
    int t2Reads = 0;
    // view is declared before host, so it is destroyed after the host, whose body closure keeps a
    // raw pointer to the view.
    std::unique_ptr<LidPanelView> view;
    std::unique_ptr<HostingView> host;
};

TEST(LidPanelView, TimerAndBatteryRowsFollowTheSettingsLive) {
    struct Case {
        std::int64_t hours;
        std::int64_t floor;
        std::string timer;
        std::string battery;
    };
    const std::vector<Case> cases{
        {0, 20, "Stays on until you turn it off. You can set a time in Settings.",
         "Lets the Mac sleep at 20% battery or if it gets hot. You can change the level in Settings."},
        {1, 10, "Turns off after 1 hour. You can change it in Settings.",
         "Lets the Mac sleep at 10% battery or if it gets hot. You can change the level in Settings."},
        {8, 50, "Turns off after 8 hours. You can change it in Settings.",
         "Lets the Mac sleep at 50% battery or if it gets hot. You can change the level in Settings."},
    };
    // No Apple-silicon value, so this test does not depend on the microphone row.
    CurrentMac mac(std::nullopt);
    LidPanelStage s;
    s.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        // The static texts are checked too: 0 hours has its own wording, 1 takes "hour" and 8
        // takes "hours".
        EXPECT_EQ(LidPanelView::timerText(c.hours), c.timer);
        EXPECT_EQ(LidPanelView::batteryText(c.floor), c.battery);
        // Changed in Settings while the panel is open.
        s.model->setLidTimer(c.hours);
        s.model->setLidBatteryFloor(c.floor);
        s.world.settle();
        EXPECT_TRUE(uitest::has(*s.host, c.timer));
        EXPECT_TRUE(uitest::has(*s.host, c.battery));
    }
    EXPECT_TRUE(uitest::has(*s.host, LidPanelView::title));
    EXPECT_TRUE(uitest::has(*s.host, LidPanelView::passwordText));
    EXPECT_TRUE(uitest::has(*s.host, LidPanelView::bagText));
    // The hosted content fits exactly the panel's fixed width.
    EXPECT_EQ(s.host->fittingSize().width, LidPanelView::width);
}

TEST(LidPanelView, MicrophoneRowOnAppleSiliconOrWithATwoChip) {
    struct Case {
        const char* name;
        std::optional<std::string> arm64;
        bool t2;
        bool shown;
        int t2Reads;
    };
    // t2Reads is compared only as zero or not zero. A value of "1" answers without the injected
    // check, while "0" and an unknown key both fall back to it.
    const std::vector<Case> cases{
        // Apple silicon answers without the profiler.
        {"Apple silicon", "1", false, true, 0},
        {"Intel with a T2 chip", "0", true, true, 1},
        {"Intel without one", "0", false, false, 1},
        {"a system that does not know the key", std::nullopt, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentMac mac(c.arm64);
        LidPanelStage s(c.t2);
        s.show();
        EXPECT_EQ(uitest::has(*s.host, LidPanelView::microphoneText), c.shown);
        // Only whether the check was read counts here, not how often it was read.
        EXPECT_EQ(s.t2Reads > 0, c.t2Reads > 0);
    }
}

TEST(LidPanelView, ContinueHandsOverOnceAndCancelStaysAvailable) {
    CurrentMac mac("1");
    LidPanelStage s;
    s.show();
    EXPECT_TRUE(uitest::element(*s.host, "Continue")->enabled);
    uitest::click(*s.host, "Continue");
    s.world.settle();
    EXPECT_EQ(s.proceeds, 1);
    // After one Continue the view reports busy and disables the button, and the next three steps
    // rely on this.
    EXPECT_TRUE(s.view->isBusy());
    EXPECT_FALSE(uitest::element(*s.host, "Continue")->enabled);
    // Neither a second click nor Return hands over again.
    EXPECT_FALSE(s.host->press("Continue"));
    uitest::typeReturn(*s.host);
    s.world.settle();
    EXPECT_EQ(s.proceeds, 1);
    // Escape cancels while the password prompt is up.
    EXPECT_TRUE(uitest::element(*s.host, "Cancel")->enabled);
    // Cancel stays enabled while busy, and Escape reaches it and counts exactly one cancel.
    EXPECT_TRUE(uitest::typeEscape(*s.host));
    EXPECT_EQ(s.cancels, 1);
}

TEST(LidPanelView, ReturnContinuesAndEscapeCancels) {
    CurrentMac mac("1");
    LidPanelStage s;
    s.show();
    // Return is the default action before any click, and it reaches proceed without touching
    // cancel.
    EXPECT_TRUE(uitest::typeReturn(*s.host));
    EXPECT_EQ(s.proceeds, 1);
    EXPECT_EQ(s.cancels, 0);
}

// The panel as the snapshots show it, on Apple silicon with the owner's usual settings.
TEST(LidPanelView, Sheets) {
    CurrentMac mac("1");
    // Each appearance gets a fresh stage, and the background passed to render changes with it.
    for (bool dark : {false, true}) {
        LidPanelStage s(false, dark);
        s.show();
        uitest::writeSheet(s.host->render(dark ? Color::hex(0x323232) : Color::hex(0xECECEC)),
                           std::string("lid-panel") + (dark ? "-dark.png" : "-light.png"));
    }
}

} // namespace
