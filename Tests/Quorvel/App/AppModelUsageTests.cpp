// The application model's auto turn-off, usage beat, shortcut offer and rating on virtual time.

#include <gtest/gtest.h>

#include <limits>

#include "Quorvel/App/AppModel.hpp"
#include "QuorvelCore/Support/SurveyQuery.hpp"
#include "Tests/Quorvel/App/AppModelWorld.hpp"

namespace quorvel {
namespace {

using fixtures::AppModelWorld;

/// 2023-11-14 in UTC, the day the worlds start on.
constexpr const char* today = "2023-11-14";

// A world whose saved settings describe an app that was installed now, is past its first run and
// has one use day logged today, with the rule file present. The optional shape callback edits
// those settings before they are written, so each test changes only the fields it needs.
struct UsageWorld : AppModelWorld {
    explicit UsageWorld(const std::function<void(AppSettings&)>& shape = nullptr) {
        // The fake system answers fileExists from this set, so the rule file counts as installed.
        system->files.insert(AppModel::ruleFile);
        AppSettings saved;
        saved.installedAt = wallNow();
        saved.firstRunDone = true;
        saved.lastUseDay = today;
        saved.useDays = 1;
        if (shape)
            shape(saved);
        // The settings are written before any model exists, so the store a later make() opens
        // finds them.
        writeSettings(saved);
    }
    // Makes and starts the model, then runs everything due now, so timers armed and work posted by
    // start have run before the test looks.
    std::shared_ptr<AppModel> started() {
        auto model = make();
        model->start();
        settle();
        return model;
    }
};

// Gives nullopt when the key is absent, so a comparison against an expected deadline fails instead
// of reading a missing field.
std::optional<Date> savedDate(const nlohmann::json& saved, const char* key) {
    if (!saved.contains(key))
        return std::nullopt;
    return Date{saved[key].get<double>()};
}

// MARK: - Auto turn-off

TEST(AppModelAutoOff, PausesAtTheDeadlineAndStopsLidModeForAutoOff) {
    // Two hours put the deadline at 2 × 3600 = 7200 s after the loop's start.
    UsageWorld world([](AppSettings& saved) {
        saved.autoOffHours = 2;
        saved.lidModeOn = true;
    });
    auto model = world.started();
    auto deadline = Date::fromUnix(AppModelWorld::startUnix + 7200);
    ASSERT_TRUE(model->lidOn.get());
    EXPECT_EQ(model->settings->autoOffUntil, deadline); // a fresh deadline at launch, saved
    EXPECT_EQ(savedDate(world.savedSettings(), "autoOffUntil"), deadline);
    EXPECT_EQ(model->autoOffDeadline.get(), deadline);
    EXPECT_EQ(model->autoOffTimer().fireDate(), deadline);

    // At 7199 s the timer has not fired yet; the next second reaches the deadline exactly.
    world.loop->advance(7199);
    EXPECT_TRUE(model->settings->enabled);
    world.loop->advance(1);
    // Runs the work that the timer's firing posted to the loop.
    world.settle();

    EXPECT_FALSE(model->settings->enabled);
    EXPECT_EQ(model->settings->autoOffStoppedAt, deadline);
    EXPECT_FALSE(model->settings->autoOffUntil.has_value());
    EXPECT_FALSE(model->autoOffDeadline->has_value());
    EXPECT_FALSE(model->autoOffTimer().isValid());
    EXPECT_FALSE(model->settings->lidModeOn);
    EXPECT_FALSE(model->lidOn.get());
    EXPECT_EQ(world.lidSystem->sleepFlag, false);
    EXPECT_TRUE(world.logged("INFO Lid mode off (autoOff)."));
    EXPECT_FALSE(world.logged("INFO Lid mode off (owner).")); // the pause's own stop found it off
    EXPECT_TRUE(world.logged("INFO Auto turn-off: paused after 2 h (deadline 12:13\u202FAM)."));
    EXPECT_EQ(world.savedSettings()["enabled"], false);
}

// The loop runs 3600 s, then sleeps 10800 s, so the wall clock ends at 14400 s, well past the 7200
// s deadline, without the timer ever firing.
TEST(AppModelAutoOff, ADeadlinePassedInSleepIsCaughtOnWakeAtTheDeadline) {
    UsageWorld world([](AppSettings& saved) { saved.autoOffHours = 2; });
    auto model = world.started();
    auto deadline = Date::fromUnix(AppModelWorld::startUnix + 7200);
    world.loop->advance(3600);
    world.loop->simulateSleep(3 * 3600); // the Mac sleeps through the deadline

    // wake() calls the observers at once, so the checks below show that the wake handler pauses
    // the model by itself.
    world.system->wake(); // the wake notice comes before the loop runs again
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_EQ(model->settings->autoOffStoppedAt, deadline); // not the moment it was noticed
    EXPECT_EQ(world.countLogged("INFO Auto turn-off: paused after 2 h (deadline 12:13\u202FAM)."), 1);

    // After the pause the timer is invalid; settling and 120 more seconds must not log a second
    // pause.
    world.settle(); // the dropped timer does not fire again
    world.loop->advance(120);
    EXPECT_EQ(world.countLogged("INFO Auto turn-off: paused after 2 h (deadline 12:13\u202FAM)."), 1);
}

// setWallNow moves the wall clock 30 s past the deadline without running the loop, so no timer
// fires and only countMinute can notice.
TEST(AppModelAutoOff, TheRunCounterCatchesAPassedDeadline) {
    UsageWorld world([](AppSettings& saved) { saved.autoOffHours = 4; });
    auto model = world.started();
    auto deadline = *model->settings->autoOffUntil;
    world.loop->setWallNow(deadline.addingSeconds(30));
    model->countMinute();
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_EQ(model->settings->autoOffStoppedAt, deadline);
    model->countMinute(); // paused: nothing
    // A later timer call for the same deadline, once paused, adds no log line, and the count stays
    // at 1.
    model->autoOffReached(deadline);
    EXPECT_EQ(world.countLogged("INFO Auto turn-off: paused after 4 h (deadline 2:13\u202FAM)."), 1);
}

TEST(AppModelAutoOff, UnderTheTestTimingAnHourLastsTenSeconds) {
    UsageWorld world([](AppSettings& saved) { saved.autoOffHours = 2; });
    // With an hour lasting ten seconds, two hours become 20 s, so the deadline is start + 20.
    world.timing = EngineTiming::forTest(5, 10);
    auto model = world.started();
    EXPECT_EQ(model->settings->autoOffUntil, Date::fromUnix(AppModelWorld::startUnix + 20));
    world.loop->advance(20);
    EXPECT_FALSE(model->settings->enabled);
}

// The saved deadline lies 1000 s ahead, sooner than 8 h from launch; it is kept rather than
// replaced by a fresh one.
TEST(AppModelAutoOff, ASavedFutureDeadlineIsArmedUnchanged) {
    auto saved = Date::fromUnix(AppModelWorld::startUnix + 1000);
    UsageWorld world([saved](AppSettings& settings) {
        settings.autoOffHours = 8;
        settings.autoOffUntil = saved;
    });
    auto model = world.started();
    EXPECT_EQ(model->settings->autoOffUntil, saved);
    EXPECT_EQ(model->autoOffTimer().fireDate(), saved);
    world.loop->advance(1000);
    EXPECT_FALSE(model->settings->enabled);
    EXPECT_EQ(model->settings->autoOffStoppedAt, saved);
}

// The pause comes at 7200 s; resuming 600 s later sets the new deadline 7200 s after that moment,
// at start + 14400.
TEST(AppModelAutoOff, ResumingStartsAFreshPeriod) {
    UsageWorld world([](AppSettings& saved) { saved.autoOffHours = 2; });
    auto model = world.started();
    world.loop->advance(7200);
    ASSERT_FALSE(model->settings->enabled);
    world.loop->advance(600);
    model->togglePause();
    EXPECT_TRUE(model->settings->enabled);
    EXPECT_FALSE(model->settings->autoOffStoppedAt.has_value());
    EXPECT_EQ(model->settings->autoOffUntil, world.wallNow().addingSeconds(7200));
    EXPECT_TRUE(model->autoOffTimer().isValid());
}

// MARK: - Usage beat

TEST(AppModelBeat, CountsGapsUpToThreeMinutes) {
    UsageWorld world;
    auto model = world.started();
    // start() takes its first beat at once, so the beat time equals the start time.
    ASSERT_EQ(model->beatAt(), world.wallNow());

    // The run counter's beat after 60 s adds a 60 s gap to the unsaved seconds.
    world.loop->advance(60); // the run counter beats
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 60);

    // A ten-minute gap (the Mac slept) counts nothing.
    world.loop->simulateSleep(540);
    // The gap since the last beat is now 540 + 60 = 600 s, over three minutes, so nothing is
    // added, yet the beat time still moves to now.
    world.loop->advance(60);
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 60);
    EXPECT_EQ(model->beatAt(), world.wallNow());
}

// Gaps of 100, 100 and 99 s stay unsaved at 299; the next second reaches 300, which moves them
// into runSeconds and writes the file.
TEST(AppModelBeat, FlushesAtThreeHundredSecondsAndNotBefore) {
    UsageWorld world;
    auto model = world.make(); // not started: the test beats by hand
    // Moves only the wall clock, so no timer runs between the hand-made beats.
    auto beatAfter = [&](double seconds) {
        world.loop->setWallNow(world.wallNow().addingSeconds(seconds));
        model->beat(true);
    };
    // The first beat only sets the starting point and counts nothing.
    model->beat(true);
    beatAfter(100);
    beatAfter(100);
    beatAfter(99);
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 299);
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 0);
    EXPECT_EQ(world.savedSettings().value("runSeconds", -1.0), 0);

    beatAfter(1);
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 0);
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 300);
    EXPECT_EQ(world.savedSettings().value("runSeconds", -1.0), 300);
}

// With the file removed, a stopping beat that has nothing unsaved must not recreate it; then 45 s
// of running are flushed by the stopping beat, which also clears the beat time.
TEST(AppModelBeat, AStoppedBeatFlushesWhatIsThereAndNothingElse) {
    UsageWorld world;
    auto model = world.make();
    std::filesystem::remove(world.support / SettingsStore::fileName);
    model->beat(false); // nothing unsaved: no write
    EXPECT_FALSE(std::filesystem::exists(world.support / SettingsStore::fileName));

    model->beat(true);
    world.loop->setWallNow(world.wallNow().addingSeconds(45));
    model->beat(false);
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 45);
    EXPECT_FALSE(model->beatAt().has_value());
}

// The saved last use day is yesterday, so the first running beat raises useDays from 4 to 5 and
// saves.
TEST(AppModelBeat, ANewDayRaisesTheUseDaysAndSaves) {
    UsageWorld world([](AppSettings& saved) {
        saved.lastUseDay = "2023-11-13";
        saved.useDays = 4;
        saved.runSeconds = 1000;
    });
    auto model = world.make();
    model->beat(true);
    world.loop->setWallNow(world.wallNow().addingSeconds(20));
    // The file is removed so that its absence afterwards shows the same-day beat wrote nothing.
    std::filesystem::remove(world.support / SettingsStore::fileName);
    model->beat(true); // the same day now: 20 s stay unsaved
    EXPECT_FALSE(std::filesystem::exists(world.support / SettingsStore::fileName));

    EXPECT_EQ(model->settings->useDays, 5);
    EXPECT_EQ(model->settings->lastUseDay, std::string(today));

    // Past midnight the first running beat counts the day and saves even a small amount.
    world.loop->setWallNow(Date::fromUnix(AppModelWorld::startUnix + 6400 - 20)); // 23:59:40
    // This beat comes about 6360 s after the previous one, over three minutes, so it counts
    // nothing; the next beat, 30 s later and past midnight, adds 30 s to the 20 s still unsaved
    // and saves all 50, giving 1050 and raising useDays to 6.
    model->beat(true);
    world.loop->setWallNow(world.wallNow().addingSeconds(30));
    model->beat(true);
    EXPECT_EQ(model->settings->useDays, 6);
    EXPECT_EQ(model->settings->lastUseDay, std::string("2023-11-15"));
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 1000 + 20 + 30);
    EXPECT_DOUBLE_EQ(model->unsavedRunSeconds(), 0);
    EXPECT_EQ(world.savedSettings()["useDays"], 6);
}

// A new day with useDays already at the int64 maximum leaves it at the maximum rather than
// wrapping around.
TEST(AppModelBeat, TheUseDaysSaturate) {
    UsageWorld world([](AppSettings& saved) {
        saved.lastUseDay = "2023-11-13";
        saved.useDays = std::numeric_limits<std::int64_t>::max();
    });
    auto model = world.make();
    model->beat(true);
    EXPECT_EQ(model->settings->useDays, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(model->settings->lastUseDay, std::string(today));
}

// The 50 s unsaved since the first beat are flushed into runSeconds before the rating closes, and
// closedAtDays records the 7 use days.
TEST(AppModelBeat, CloseRatingFlushesFirst) {
    UsageWorld world([](AppSettings& saved) { saved.useDays = 7; });
    auto model = world.make();
    model->beat(true);
    world.loop->setWallNow(world.wallNow().addingSeconds(50));
    model->beat(true);
    model->showRating.set(true);
    model->closeRating();
    EXPECT_DOUBLE_EQ(model->settings->runSeconds, 50);
    EXPECT_EQ(model->settings->rating.closedAtDays, 7);
    EXPECT_FALSE(model->showRating.get());
}

// MARK: - Shortcut offer and rating

TEST(AppModelOffer, ATakenShortcutIsOfferedThreeTimes) {
    UsageWorld world;
    // Holding the shortcut's key and modifiers elsewhere makes the model find its shortcut taken.
    world.hotKeys->holdElsewhere({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    auto model = world.started();
    ASSERT_TRUE(model->shortcutTaken.get());
    std::vector<bool> shown;
    // Four popover openings show the offer the first three times only, and the count of 3 is
    // saved.
    for (int i = 0; i < 4; ++i) {
        model->popoverOpened();
        shown.push_back(model->showShortcutOffer.get());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(model->settings->shortcutOfferShown, 3);
    EXPECT_EQ(world.savedSettings()["shortcutOfferShown"], 3);
}

TEST(AppModelOffer, DismissedForGood) {
    UsageWorld world;
    world.hotKeys->holdElsewhere({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    auto model = world.started();
    model->popoverOpened();
    // Dismissing after the first showing stops every later showing, so the count stays at 1.
    model->dismissShortcutOffer();
    EXPECT_FALSE(model->showShortcutOffer.get());
    model->popoverOpened();
    EXPECT_FALSE(model->showShortcutOffer.get());
    EXPECT_EQ(model->settings->shortcutOfferShown, 1);
}

/// Usage that earns the rating prompt: ten hours over two days.
void earnRating(AppSettings& saved) {
    // 36000 s is ten hours.
    saved.runSeconds = 36000;
    saved.useDays = 2;
}

// With no review page set, the prompt is not shown and rate() is ignored: no log line, no answer
// recorded and no page opened.
TEST(AppModelRating, OffWithoutAReviewPage) {
    UsageWorld world(earnRating);
    auto model = world.started();
    model->popoverOpened();
    EXPECT_FALSE(model->showRating.get());
    auto lines = world.logLines().size();
    model->rate(2);
    model->rate(5);
    EXPECT_EQ(world.logLines().size(), lines);
    EXPECT_FALSE(model->settings->rating.answered);
    EXPECT_TRUE(world.workspace->openedURLs().empty());
}

// The second world earns both the shortcut offer and the rating; only the offer shows, so the two
// are never shown together.
TEST(AppModelRating, OfferedWithAReviewPageButNotBesideTheShortcutOffer) {
    UsageWorld world(earnRating);
    world.reviewURL = "https://apps.example/review/quorvel";
    auto model = world.started();
    model->popoverOpened();
    EXPECT_TRUE(model->showRating.get());

    UsageWorld taken(earnRating);
    taken.reviewURL = "https://apps.example/review/quorvel";
    taken.hotKeys->holdElsewhere({Hotkey::keyCode, macsim::optionKey | macsim::shiftKey});
    auto other = taken.started();
    other->popoverOpened();
    EXPECT_TRUE(other->showShortcutOffer.get());
    EXPECT_FALSE(other->showRating.get());
}

// 35880 s are saved; the loop then counts 120 s that stay unsaved, being under the 300 s flush,
// yet 35880 + 120 = 36000 s is enough to show the prompt.
TEST(AppModelRating, UnsavedSecondsCountTowardsThePrompt) {
    UsageWorld world([](AppSettings& saved) {
        saved.runSeconds = 36000 - 120;
        saved.useDays = 2;
    });
    world.reviewURL = "https://apps.example/review/quorvel";
    auto model = world.started();
    model->popoverOpened();
    EXPECT_FALSE(model->showRating.get());
    world.loop->advance(120);
    model->popoverOpened();
    EXPECT_TRUE(model->showRating.get());
}

// One to three stars open the feedback page with a survey query, while four and five open the
// review page; a German language preference is set so the expected query carries it.
TEST(AppModelRating, TheAnswerOpensItsPage) {
    struct Case {
        std::int64_t stars;
        const char* line;
        bool review;
    };
    const Case cases[] = {
        {1, "INFO Rating: 1 star.", false},
        {3, "INFO Rating: 3 stars.", false},
        {4, "INFO Rating: 4 stars.", true},
        {5, "INFO Rating: 5 stars.", true},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's log line, since all cases run in one test.
        SCOPED_TRACE(c.line);
        UsageWorld world(earnRating);
        world.reviewURL = "https://apps.example/review/quorvel";
        world.system->languages = {"de-DE"};
        auto model = world.started();
        // The prompt is set showing directly, so rate() acts without going through a popover
        // opening.
        model->showRating.set(true);
        model->rate(c.stars);
        EXPECT_TRUE(world.logged(c.line));
        EXPECT_TRUE(model->settings->rating.answered);
        EXPECT_FALSE(model->showRating.get());
        ASSERT_EQ(world.workspace->openedURLs().size(), 1u);
        auto page = world.workspace->openedURLs()[0];
        if (c.review) {
            EXPECT_EQ(page, "https://apps.example/review/quorvel");
        } else {
            auto query =
                SurveyQuery::query(std::string("1.4.2"), std::string("en"), 0, c.stars, std::string("de-DE"));
            EXPECT_EQ(page, SurveyQuery::url(AppModel::feedbackURL(), query));
            // rfind from position 0 checks that the page starts with the feedback address.
            EXPECT_EQ(page.rfind("https://quorvel.example/feedback/?", 0), 0u) << page;
        }
    }
}

// The workspace is made to fail every opening: a warning is logged, the model shows a notice
// naming the site, and the rating still counts as answered.
TEST(AppModelRating, APageThatCannotOpenGivesANotice) {
    UsageWorld world(earnRating);
    world.reviewURL = "https://apps.example/review/quorvel";
    world.workspace->failOpening(true);
    auto model = world.started();
    model->rate(5);
    EXPECT_TRUE(world.logged("WARN Could not open https://apps.example/review/quorvel."));
    EXPECT_EQ(model->notice.get(),
              std::string("Couldn’t open the page. Visit apps.example in your browser."));
    EXPECT_TRUE(model->settings->rating.answered);
}

} // namespace
} // namespace quorvel
