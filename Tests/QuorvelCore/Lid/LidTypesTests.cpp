/*
 * Checks the small Lid value types: refusal notices and their kinds, stop reasons and their text
 * forms, thermal levels, laptop detection, and LidHolder, which names what else may keep the lid
 * awake. Most tests compare exact user-facing sentences, so any change of wording must be made
 * here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuorvelCore/Lid/LidHolder.hpp"
#include "QuorvelCore/Lid/LidStartRefusal.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"

namespace {

using namespace quorvel;

// Typographic characters written as escapes, so these checks do not share the source's bytes.
const std::string prefix = "Keep awake with lid closed can\u2019t start yet: ";

// Every text begins with the shared prefix. text takes the battery floor, and of these sentences
// only lowBattery shows it (20%). kind is one fixed name per case, with the rule state appended
// for restoring.
TEST(LidStartRefusal, EveryCaseHasItsTextAndKind) {
    struct Case {
        LidStartRefusal refusal;
        const char* kind;
        std::string text;
    };
    const Case cases[] = {
        {LidStartRefusal::lowBattery(15), "lowBattery",
         "the battery is at 15%, at or below its sleep level of 20%. It starts by itself once the Mac "
         "charges, or "
         "lower the level in Settings."},
        {LidStartRefusal::commandFailed("sudo exited with 1"), "commandFailed",
         "macOS refused to keep the Mac awake with the lid closed (sudo exited with 1). Quorvel keeps "
         "trying; see "
         "the log if it doesn\u2019t start."},
        // An empty error text still gives the whole sentence.
        {LidStartRefusal::commandFailed(""), "commandFailed",
         "macOS refused to keep the Mac awake with the lid closed (). Quorvel keeps trying; see the log if "
         "it "
         "doesn\u2019t start."},
        {LidStartRefusal::restoring(LidRuleState::works), "restoring-works",
         "Quorvel is still turning sleep back on after the last lid session. It starts by itself once "
         "that\u2019s done."},
        {LidStartRefusal::restoring(LidRuleState::missing), "restoring-missing",
         "Quorvel can\u2019t turn sleep back on after the last lid session: its administrator permission is "
         "gone. "
         "Switch it off and on again to reinstall the permission; Quorvel then finishes on its own."},
        {LidStartRefusal::restoring(LidRuleState::rejected), "restoring-rejected",
         "Quorvel can\u2019t turn sleep back on after the last lid session: macOS won\u2019t accept its "
         "administrator permission. Remove and add it again in Settings \u203A Lid mode permission. If that "
         "doesn\u2019t help, run \u201Csudo pmset -a disablesleep 0\u201D in Terminal."},
        {LidStartRefusal::ruleMissing(), "ruleMissing",
         "its administrator permission isn\u2019t installed. Switch it off and on again to install it."},
        {LidStartRefusal::ruleRejected(), "ruleRejected",
         "macOS won\u2019t accept its administrator permission (a company policy may block it). Remove and "
         "add it "
         "again in Settings \u203A Lid mode permission, or ask your IT admin."},
        {LidStartRefusal::tooHot(), "tooHot", "the Mac is hot. It starts by itself once the Mac cools down."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.refusal.kind(), c.kind);
        EXPECT_EQ(c.refusal.text(20), prefix + c.text) << c.kind;
    }
}

// The percent comes from the refusal and the floor from text's argument, so 9 and 35 appear as
// given.
TEST(LidStartRefusal, LowBatteryTextTakesTheReadingAndTheGivenFloor) {
    EXPECT_EQ(
        LidStartRefusal::lowBattery(9).text(35),
        prefix + "the battery is at 9%, at or below its sleep level of 35%. It starts by itself once the Mac "
                 "charges, or lower the level in Settings.");
}

// == compares the case and its payload, while kind ignores payloads such as the percent and error
// text, which is how LidRefusalMemory groups a run.
TEST(LidStartRefusal, EqualityComparesCaseAndPayloadButKindOnlyTheCase) {
    EXPECT_EQ(LidStartRefusal::lowBattery(12), LidStartRefusal::lowBattery(12));
    EXPECT_NE(LidStartRefusal::lowBattery(12), LidStartRefusal::lowBattery(9));
    EXPECT_NE(LidStartRefusal::commandFailed("a"), LidStartRefusal::commandFailed("b"));
    EXPECT_EQ(LidStartRefusal::commandFailed("a").kind(), LidStartRefusal::commandFailed("b").kind());
    EXPECT_NE(LidStartRefusal::restoring(LidRuleState::works),
              LidStartRefusal::restoring(LidRuleState::missing));
    EXPECT_NE(LidStartRefusal::ruleMissing(), LidStartRefusal::ruleRejected());
}

TEST(LidStartRefusal, RestoringTextsAndTheFailedMessageNameTurningSleepBackOn) {
    // The application clears a shown notice at the end of a restore only when it has these words.
    auto mentionsRestore = [](const std::string& text) {
        return text.find("turn sleep back on") != std::string::npos ||
               text.find("turning sleep back on") != std::string::npos;
    };
    // allCases covers every rule state, so each restoring text must use one of the two phrasings.
    for (auto state : allCases<LidRuleState>())
        EXPECT_TRUE(mentionsRestore(LidStartRefusal::restoring(state).text(20))) << toText(state);
    ASSERT_TRUE(message(LidStopReason::failed));
    EXPECT_TRUE(mentionsRestore(*message(LidStopReason::failed)));
}

// toText gives each case's name in declaration order, and fromText reverses it exactly; matching
// is case-sensitive, so AutoOff reads as nothing.
TEST(LidStopReason, RawTextsAreTheCaseNamesInOrder) {
    const char* texts[] = {"owner", "timer",          "battery", "thermal",
                           "quit",  "externalChange", "failed",  "autoOff"};
    auto cases = allCases<LidStopReason>();
    ASSERT_EQ(cases.size(), std::size(texts));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toText(cases[i]), texts[i]);
        EXPECT_EQ(fromText<LidStopReason>(texts[i]), cases[i]);
    }
    EXPECT_EQ(fromText<LidStopReason>("autoOff"), LidStopReason::autoOff);
    EXPECT_EQ(fromText<LidStopReason>("AutoOff"), std::nullopt);
}

TEST(LidStopReason, OnlyFailedCarriesAMessage) {
    for (auto reason : allCases<LidStopReason>()) {
        if (reason == LidStopReason::failed) {
            EXPECT_EQ(message(reason),
                      "Couldn\u2019t turn sleep back on. Quorvel keeps trying; quitting it tries "
                      "again too.");
        } else {
            EXPECT_EQ(message(reason), std::nullopt) << toText(reason);
        }
    }
}

// Only 0 to 3 map to a level, in order, and levels compare by raw value, so serious sorts below
// critical.
TEST(ThermalLevel, BuildsFromZeroToThreeAndOrdersByRawValue) {
    EXPECT_EQ(thermalLevel(0), ThermalLevel::nominal);
    EXPECT_EQ(thermalLevel(3), ThermalLevel::critical);
    EXPECT_EQ(thermalLevel(4), std::nullopt);
    EXPECT_EQ(thermalLevel(-1), std::nullopt);
    EXPECT_EQ(rawValue(ThermalLevel::fair), 1);
    EXPECT_LT(ThermalLevel::serious, ThermalLevel::critical);
    EXPECT_LT(ThermalLevel::nominal, ThermalLevel::fair);
}

TEST(LidDetection, ALaptopHasBothAClamshellStateAndAnInternalBattery) {
    EXPECT_TRUE(LidDetection::isLaptop(true, true));
    EXPECT_FALSE(LidDetection::isLaptop(true, false));
    EXPECT_FALSE(LidDetection::isLaptop(false, true));
}

// shown returns nothing without asking when there is no lid, lid mode is unavailable or already
// on. Otherwise it asks the first question and stops after it on false. It then asks for the app,
// giving app(name) when one is known and other() when none is.
TEST(LidHolder, ShownAsksItsQuestionsOnlyWhenNothingEarlierDecides) {
    struct Case {
        bool hasLid;
        std::optional<LidUnavailable> unavailable;
        bool lidOn;
        bool offByOther;
        std::optional<std::string> app;
        std::optional<LidHolder> expected;
        int questions; // how many of the two questions were asked
    };
    const Case cases[] = {
        {false, std::nullopt, false, true, "Amphetamine", std::nullopt, 0},
        {true, std::nullopt, true, true, "Amphetamine", std::nullopt, 0},
        {true, LidUnavailable::notAdmin, false, true, std::nullopt, std::nullopt, 0},
        {true, std::nullopt, false, false, "Amphetamine", std::nullopt, 1},
        {true, std::nullopt, false, true, std::nullopt, LidHolder::other(), 2},
        {true, std::nullopt, false, true, "Amphetamine", LidHolder::app("Amphetamine"), 2},
    };
    for (const auto& c : cases) {
        // asked counts calls to both lambdas, proving shown skips a question whose answer is not
        // needed.
        int asked = 0;
        auto holder = LidHolder::shown(
            c.hasLid, c.unavailable, c.lidOn,
            [&] {
                ++asked;
                return c.offByOther;
            },
            [&] {
                ++asked;
                return c.app;
            });
        EXPECT_EQ(holder, c.expected);
        EXPECT_EQ(asked, c.questions);
    }
}

// line(true) adds the offer to take over on a second line.
TEST(LidHolder, LinesNameTheHolderAndMayOfferToTakeOver) {
    EXPECT_EQ(LidHolder::app("Amphetamine").line(false), "Amphetamine may keep the lid awake.");
    EXPECT_EQ(LidHolder::other().line(false), "Something else keeps the lid awake.");
    EXPECT_EQ(LidHolder::other().line(true), "Something else keeps the lid awake.\nSwitch on to take over.");
}

} // namespace
