/*
 * Tests two views that depend on whether they can be seen: a reader that reports seen or not seen
 * through a callback, and a timeline that rebuilds its content on a fixed interval. Each test
 * hosts the view in a window on a shared desk, then changes the simulated world: it covers the
 * window, sleeps the displays, locks the screen, switches the session or moves the view to another
 * window. It then runs or advances the desk's loop and checks what was reported or built. Changes
 * are expected to reach the callbacks only once the loop runs, not inside the change itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Quorvel/Platform/EngineHost.hpp"
#include "Quorvel/UI/SeenReader.hpp"
#include "Quorvel/UI/SeenTimeline.hpp"
#include "Tests/Quorvel/UI/UIDesk.hpp"

namespace {

using namespace quorvel;
using uitest::UIDesk;

// The steps run in order against one reader, and each expects exactly the reports listed once the
// loop is idle. An empty list means the change must report nothing, so repeated notices such as a
// second sleep add no duplicate report.
TEST(SeenReader, ReportsTheFirstValueAndEachChangeOnALaterTurn) {
    UIDesk desk;
    std::vector<bool> reports;
    auto reader = [&reports] {
        return SeenReader([&reports](bool seen) { reports.push_back(seen); }).body();
    };
    auto window = desk.show(reader);
    std::shared_ptr<viewkit::Window> cover, other;
    auto post = [&desk](bool distributed, const char* notice) {
        (distributed ? desk.world.distributedNotifications : desk.world.workspaceNotifications)->post(notice);
    };

    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<bool> reported;
    };
    const std::vector<Step> steps{
        {"placed in a window on screen", [] {}, {true}},
        {"covered by an opaque window",
         [&] {
             // The cover gets its own frame, kept in the shared pointer so later steps can move it
             // and order it out.
             cover = desk.show([] { return viewkit::View(); }, {300, 200, 500, 400});
         },
         {false}},
        {"the cover moves and still covers it",
         [&] {
             cover->setFrameOrigin({310, 210});
         },
         {}},
        {"uncovered", [&] { cover->orderOut(); }, {true}},
        {"displays asleep", [&] { desk.sleepDisplays(true); }, {false}},
        {"a second sleep notice", [&] { desk.sleepDisplays(true); }, {}},
        {"displays awake", [&] { desk.sleepDisplays(false); }, {true}},
        {"screen locked", [&] { post(true, EngineHost::screenLockedNotice); }, {false}},
        {"an unlock notice while the session still says locked",
         [&] {
             // The unlock notice is posted while the session still says locked, and no report of
             // seen is expected, so the session's own state outweighs the notice.
             desk.world.session->setLocked(true);
             post(true, EngineHost::screenUnlockedNotice);
         },
         {}},
        {"unlocked",
         [&] {
             desk.world.session->setLocked(false);
             post(true, EngineHost::screenUnlockedNotice);
         },
         {true}},
        {"switched to another user", [&] { post(false, EngineHost::sessionResignedNotice); }, {false}},
        {"switched back", [&] { post(false, EngineHost::sessionActiveNotice); }, {true}},
        {"moved to a window not on screen",
         [&] {
             // The new window is made but not ordered front, so moving the content into it must
             // report not seen until the next step brings it on screen.
             other = desk.server.makeWindow({600, 300, 100, 100}, viewkit::StyleMask::borderless);
             auto content = window->contentView();
             // The content is detached from the first window before it is given to the other, so
             // it is never in two windows at once.
             window->setContentView(nullptr);
             other->setContentView(content);
         },
         {false}},
        {"that window comes on screen", [&] { other->orderFront(); }, {true}},
        {"removed from its window", [&] { other->setContentView(nullptr); }, {false}},
    };
    for (const Step& step : steps) {
        step.change();
        // The first step's change does nothing and its report stems from showing the window
        // earlier, so only later steps must leave reports empty until the loop turns.
        if (!std::string(step.name).starts_with("placed")) {
            EXPECT_TRUE(reports.empty()) << step.name << ": reports come on a later turn";
        }
        desk.loop->runUntilIdle();
        EXPECT_EQ(reports, step.reported) << step.name;
        // Cleared so each step is compared only with the reports its own change caused.
        reports.clear();
    }
}

// The timeline's interval is 1 second, and each build records its entry date as seconds since the
// loop's wall time at the start.
TEST(SeenTimeline, RedrawsEveryIntervalOnlyWhileSeenAndShowsAStillFrameOtherwise) {
    UIDesk desk;
    std::vector<double> built;
    const Date origin = desk.loop->wallNow();
    auto timeline = [&built, origin] {
        return SeenTimeline(1,
                            [&built, origin](Date date) {
                                built.push_back(date.secondsSince(origin));
                                return viewkit::Text("tick").frame(40, 20);
                            })
            .body();
    };
    auto window = desk.show(timeline);
    desk.loop->runUntilIdle();
    // Still until its reader first reports it seen; then an entry at once and one each second.
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(desk.ticking(1));
    built.clear();
    desk.loop->advance(3);
    // Three seconds of advance after ticking begins give entries at 1, 2 and 3, which assumes no
    // wall time passed between the origin and the timer's start.
    EXPECT_EQ(built, (std::vector<double>{1, 2, 3}));

    // Covered: the timer goes, and the content keeps the frame of the moment it stopped.
    built.clear();
    auto cover = desk.show([] { return viewkit::View(); }, {300, 200, 500, 400});
    // Half a second is enough for the cover to stop the timer before the tick at 4, and afterwards
    // no timer of any kind stays pending.
    desk.loop->advance(0.5);
    EXPECT_FALSE(desk.ticking(1));
    EXPECT_EQ(desk.loop->pendingTimerCount(), 0u);
    desk.loop->advance(5);
    // Any rebuild while covered must still show date 3, the last tick, and at most two rebuilds
    // may happen in the five seconds.
    for (double date : built)
        EXPECT_DOUBLE_EQ(date, 3);
    EXPECT_LE(built.size(), 2u);

    // Seen again: it ticks from that moment.
    built.clear();
    cover->orderOut();
    desk.loop->runUntilIdle();
    EXPECT_TRUE(desk.ticking(1));
    // Ticks resume from the moment the view is seen again, at back + 1 and back + 2, rather than
    // on the whole seconds counted from the origin.
    const double back = desk.loop->wallNow().secondsSince(origin);
    built.clear();
    desk.loop->advance(2);
    EXPECT_EQ(built, (std::vector<double>{back + 1, back + 2}));
}

} // namespace
