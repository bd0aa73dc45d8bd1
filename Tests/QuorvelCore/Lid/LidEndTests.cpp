/*
 * Checks LidEnd, the note of lid mode ending on its own, and LidEndRecord, which holds the latest
 * such end together with a flag for whether it has been shown. The LidEnd tests cover how stop
 * reasons map to end reasons, the reason texts, which reason pauses Quorvel, what counts as the
 * same end, and the sentence shown to the user across locales and time zones. The record tests
 * check that keep() reports new ends, and updates a repeated end without showing it again. They
 * also check that the mark helpers act only on a record that exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuorvelCore/Lid/LidEnd.hpp"

namespace {

using namespace quorvel;

// 2024-03-05 15:04:00 UTC
const Date afternoon = Date::fromUnix(1709651040);

// Owner, quit and failed stops are expected to give no end, and autoOff folds into the same timer
// reason as timer. Streaming toText(c.stop) names the failing stop in the message.
TEST(LidEnd, ReasonForAStopOnlyForEndsLidModeMadeItself) {
    struct Case {
        LidStopReason stop;
        std::optional<LidEnd::Reason> end;
    };
    const Case cases[] = {
        {LidStopReason::owner, std::nullopt},
        {LidStopReason::timer, LidEnd::Reason::timer},
        {LidStopReason::battery, LidEnd::Reason::battery},
        {LidStopReason::thermal, LidEnd::Reason::heat},
        {LidStopReason::quit, std::nullopt},
        {LidStopReason::externalChange, LidEnd::Reason::changedOutside},
        {LidStopReason::failed, std::nullopt},
        {LidStopReason::autoOff, LidEnd::Reason::timer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LidEnd::reasonFor(c.stop), c.end) << toText(c.stop);
}

TEST(LidEnd, ReasonTextsAreTheCaseNamesInOrder) {
    auto cases = allCases<LidEnd::Reason>();
    const char* texts[] = {"timer", "battery", "heat", "changedOutside"};
    // Asserting the sizes first keeps the loop from indexing past texts when a case is added or
    // removed.
    ASSERT_EQ(cases.size(), std::size(texts));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(toText(cases[i]), texts[i]);
}

TEST(LidEnd, OnlyHeatPausesQuorvel) {
    // Every reason gets the same time, sleepBackOn true and no battery level, so only the reason
    // can change the result.
    for (auto reason : allCases<LidEnd::Reason>())
        EXPECT_EQ((LidEnd{reason, afternoon, true, std::nullopt}.pausesQuorvel()),
                  reason == LidEnd::Reason::heat);
}

TEST(LidEnd, SameEndMeansSameReasonAndTime) {
    LidEnd end{LidEnd::Reason::battery, afternoon, false, 20};
    // The sleepBackOn flag and the battery level both differ here, yet the ends match: sameness
    // rests on reason and time alone.
    EXPECT_TRUE(end.isSameEnd(LidEnd{LidEnd::Reason::battery, afternoon, true, std::nullopt}));
    EXPECT_FALSE(end.isSameEnd(LidEnd{LidEnd::Reason::timer, afternoon, false, 20}));
    // A single second apart already makes a different end.
    EXPECT_FALSE(end.isSameEnd(LidEnd{LidEnd::Reason::battery, afternoon.addingSeconds(1), false, 20}));
    EXPECT_FALSE(end.isSameEnd(std::nullopt));
}

TEST(LidEnd, TextTellsWhenWhyAndWhatItMeans) {
    const Calendar utc("UTC", "en_US");
    // Appended when sleepBackOn is true; the "sleep not back on" case has a retry note in its
    // place, and the heat case adds the orb note after it.
    const std::string backOn = "The Mac sleeps with the lid closed again.";
    struct Case {
        const char* name;
        LidEnd end;
        Date now;
        Calendar calendar;
        std::string text;
    };
    // The en_US texts hold U+202F before PM, so a plain space in an expected string would fail the
    // comparison.
    const Case cases[] = {
        {"same day",
         {LidEnd::Reason::battery, afternoon, true, 20},
         afternoon.addingSeconds(4 * 3600),
         utc,
         "Lid mode turned itself off at 3:04\u202FPM: the battery reached 20%. " + backOn},
        {"battery without a level",
         {LidEnd::Reason::battery, afternoon, true, std::nullopt},
         afternoon,
         utc,
         "Lid mode turned itself off at 3:04\u202FPM: the battery reached its sleep level. " + backOn},
        // One minute before midnight is another day.
        {"previous day",
         {LidEnd::Reason::timer, Date::fromUnix(1709596740), true, std::nullopt},
         Date::fromUnix(1709596830),
         utc,
         "Lid mode turned itself off on Mar 4 at 11:59\u202FPM: the time you set ran out. " + backOn},
        // The time follows the locale, the day stays English.
        {"previous day in French",
         {LidEnd::Reason::timer, Date::fromUnix(1709596740), true, std::nullopt},
         Date::fromUnix(1709596830),
         Calendar("UTC", "fr_FR"),
         "Lid mode turned itself off on Mar 4 at 23:59: the time you set ran out. " + backOn},
        // 03:00 UTC is the evening before in New York.
        {"day in the calendar's zone",
         {LidEnd::Reason::changedOutside, Date::fromUnix(1709607600), true, std::nullopt},
         afternoon,
         Calendar("America/New_York", "en_US"),
         "Lid mode turned itself off on Mar 4 at 10:00\u202FPM: sleep was turned back on outside Quorvel. " +
             backOn},
        {"sleep not back on",
         {LidEnd::Reason::changedOutside, afternoon, false, std::nullopt},
         afternoon,
         utc,
         "Lid mode turned itself off at 3:04\u202FPM: sleep was turned back on outside Quorvel. Sleep "
         "isn\u2019t "
         "back on yet; Quorvel keeps trying."},
        {"heat",
         {LidEnd::Reason::heat, afternoon, true, std::nullopt},
         afternoon,
         utc,
         "Lid mode turned itself off at 3:04\u202FPM: the Mac got hot, so Quorvel paused with it. " + backOn +
             " Press the orb to start it again; lid mode stays off until you switch it on."},
    };
    // The case name goes into the failure message, since several cases share the same end.
    for (const auto& c : cases)
        EXPECT_EQ(c.end.text(c.now, c.calendar), c.text) << c.name;
}

TEST(LidEndRecord, KeepShowsNewEndsAndQuietlyUpdatesTheKeptOne) {
    std::optional<LidEndRecord> record;
    LidEnd first{LidEnd::Reason::battery, afternoon, false, 20};
    // With no record yet, keep() stores the end unshown and returns true to say it is new.
    EXPECT_TRUE(LidEndRecord::keep(first, record));
    EXPECT_EQ(record, (LidEndRecord{first, false}));
    EXPECT_EQ(record->toShow(), first);

    // Once shown, toShow() hides the end even though the record stays.
    LidEndRecord::markShown(record);
    EXPECT_EQ(record->toShow(), std::nullopt);

    // The same end again, now with sleep back on: updated, still dismissed.
    LidEnd again = first;
    again.sleepBackOn = true;
    // Same reason and time count as the same end: keep() returns false, swaps in the newer fields
    // and leaves shown true.
    EXPECT_FALSE(LidEndRecord::keep(again, record));
    EXPECT_EQ(record, (LidEndRecord{again, true}));

    // Sixty seconds later is a new end, so it replaces the old one, resets shown to false and
    // keep() returns true.
    LidEnd later{LidEnd::Reason::battery, afternoon.addingSeconds(60), true, 20};
    EXPECT_TRUE(LidEndRecord::keep(later, record));
    EXPECT_EQ(record, (LidEndRecord{later, false}));
}

TEST(LidEndRecord, MarksChangeAKeptRecordOnly) {
    std::optional<LidEndRecord> none;
    // Both marks on an empty optional must leave it empty rather than create a record.
    LidEndRecord::markShown(none);
    LidEndRecord::markSleepBackOn(none);
    EXPECT_EQ(none, std::nullopt);

    std::optional<LidEndRecord> record =
        LidEndRecord{{LidEnd::Reason::timer, afternoon, false, std::nullopt}, false};
    // markSleepBackOn changes only the end's flag and leaves shown untouched.
    LidEndRecord::markSleepBackOn(record);
    EXPECT_TRUE(record->end.sleepBackOn);
    EXPECT_FALSE(record->shown);
}

} // namespace
