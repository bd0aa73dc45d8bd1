/*
 * Exercises Hotkey against a simulated hot-key service: registering a ShortcutChoice as the M key
 * with that choice's modifiers, replacing or releasing that registration, refusals for
 * combinations held elsewhere, and a handler that cannot be installed. The fixture gives every
 * Hotkey it makes one shared SimHotKeys and one log capture, and its action only counts presses.
 * Tests can therefore press combinations on the service and check the registration list, the press
 * count and the "LEVEL message" log lines together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MacSim/SimHotKeys.hpp"
#include "Quorvel/App/Hotkey.hpp"
#include "Quorvel/Platform/OwnEventTag.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"

namespace {

using namespace quorvel;
using macsim::SimHotKeys;

// Key code used in every combination; only the modifier bits differ between choices.
constexpr std::uint32_t mKey = 46;

SimHotKeys::Combination combination(std::uint32_t modifiers) {
    return {mKey, modifiers};
}

class HotkeyTest : public ::testing::Test {
protected:
    // Because the action only increments presses, a count of zero shows that no registered action
    // ran.
    std::unique_ptr<Hotkey> makeHotkey() {
        return std::make_unique<Hotkey>(system, capture.log, [this] { ++presses; });
    }

    fixtures::LogCapture capture;
    std::shared_ptr<SimHotKeys> system = std::make_shared<SimHotKeys>();
    int presses = 0;
};

struct ChoiceCase {
    ShortcutChoice choice;
    std::uint32_t modifiers;
    std::string label;
};

// Modifier masks and labels expected for each choice. The label also appears in the refusal
// warning, so each row ties the registered mask to the logged text.
const std::vector<ChoiceCase> choices = {
    {ShortcutChoice::optionShiftM, 0x0A00, "⌥⇧M"},
    {ShortcutChoice::controlOptionM, 0x1800, "⌃⌥M"},
    {ShortcutChoice::controlOptionCommandM, 0x1900, "⌃⌥⌘M"},
};

TEST_F(HotkeyTest, RegistersEachChoiceAsMWithItsModifiersUnderTheOwnTag) {
    auto hotkey = makeHotkey();
    for (const auto& entry : choices) {
        SCOPED_TRACE(entry.label);
        ASSERT_TRUE(hotkey->register_(entry.choice));
        // A new registration replaces the previous one, so after each iteration exactly one entry
        // exists: tagged ownEventTag with id 1 and marked exclusive.
        SimHotKeys::Registration expected{
            combination(entry.modifiers), {ownEventTag, 1}, macsim::kEventHotKeyExclusive};
        EXPECT_EQ(system->registrations(), std::vector{expected});
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(HotkeyTest, EachPressRunsTheActionOnceEvenAfterRegisteringTheSameChoiceTwice) {
    auto hotkey = makeHotkey();
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
    // Registering the same choice again keeps one entry, and two presses give exactly two runs,
    // not four.
    EXPECT_EQ(system->registrations().size(), 1u);

    system->press(combination(0x0A00));
    system->press(combination(0x0A00));
    EXPECT_EQ(presses, 2);
}

TEST_F(HotkeyTest, ChangingTheChoiceMovesThePressToTheNewCombination) {
    auto hotkey = makeHotkey();
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::controlOptionM));

    // Once the choice has changed, the old combination no longer reaches the action.
    system->press(combination(0x0A00));
    EXPECT_EQ(presses, 0);
    system->press(combination(0x1800));
    EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyTest, NoneReleasesTheRegisteredKeyAndSucceeds) {
    auto hotkey = makeHotkey();
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::controlOptionM));

    EXPECT_TRUE(hotkey->register_(ShortcutChoice::none));
    EXPECT_FALSE(hotkey->isRegistered());
    EXPECT_TRUE(system->registrations().empty());
    system->press(combination(0x1800));
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(capture.lines().empty());
}

// The caller turns false into its notice ("… is used by another app."); the failure status is logged.
TEST_F(HotkeyTest, CombinationHeldElsewhereIsRefusedWithItsStatusAndLeavesNoKeyAtAll) {
    // A fresh service and log for each row, so the single expected warning belongs to this row
    // alone.
    for (const auto& entry : choices) {
        SCOPED_TRACE(entry.label);
        fixtures::LogCapture log;
        auto other = std::make_shared<SimHotKeys>();
        Hotkey hotkey(other, log.log, [] {});
        // Some other choice is in force first: a refusal must not leave it behind.
        auto previous = entry.choice == ShortcutChoice::optionShiftM ? ShortcutChoice::controlOptionM
                                                                     : ShortcutChoice::optionShiftM;
        ASSERT_TRUE(hotkey.register_(previous));
        // Held only after the previous choice registered, so the refusal happens while another key
        // is in force. The expectations show that this old key is gone too, leaving nothing
        // registered.
        other->holdElsewhere(combination(entry.modifiers));

        EXPECT_FALSE(hotkey.register_(entry.choice));
        EXPECT_FALSE(hotkey.isRegistered());
        EXPECT_TRUE(other->registrations().empty());
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"WARN The shortcut " + entry.label +
                                           " could not be registered (OSStatus -9878); another app "
                                           "may use it."});
    }
}

TEST_F(HotkeyTest, RejectedNewShortcutLetsTheCallerRegisterTheSavedOneAgain) {
    auto hotkey = makeHotkey();
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
    system->holdElsewhere(combination(0x1900));

    // After a refusal nothing is registered, so the caller restores its saved choice by
    // registering it again. The one log line is the refusal warning.
    ASSERT_FALSE(hotkey->register_(ShortcutChoice::controlOptionCommandM));
    EXPECT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));

    system->press(combination(0x0A00));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(HotkeyTest, CombinationFreedByTheOtherAppRegistersOnTheNextTry) {
    auto hotkey = makeHotkey();
    system->holdElsewhere(combination(0x0A00));
    ASSERT_FALSE(hotkey->register_(ShortcutChoice::optionShiftM));

    // A refusal is not remembered: once the other holder lets go, the same choice registers.
    system->releaseElsewhere(combination(0x0A00));
    EXPECT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
}

TEST_F(HotkeyTest, UnregisterReleasesTheKey) {
    auto hotkey = makeHotkey();
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));

    hotkey->unregister();
    EXPECT_FALSE(hotkey->isRegistered());
    EXPECT_TRUE(system->registrations().empty());
    hotkey->unregister(); // harmless twice
}

TEST_F(HotkeyTest, HandlerThatCannotBeInstalledIsLoggedAndPressesDoNothingWhileKeysStillRegister) {
    // Set before construction, because hasHandler is already false right after the Hotkey is
    // built. Registration still succeeds, but presses reach no action.
    system->failHandlerInstallation(-108);
    auto hotkey = makeHotkey();
    EXPECT_FALSE(hotkey->hasHandler());

    EXPECT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));
    system->press(combination(0x0A00));
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"ERROR Could not install the shortcut handler (OSStatus -108)."});
}

TEST_F(HotkeyTest, ReleasingTheHotkeyDropsItsActionButLeavesKeyAndHandlerInPlace) {
    auto witness = std::make_shared<int>(0);
    auto hotkey = std::make_unique<Hotkey>(system, capture.log, [witness] { ++*witness; });
    ASSERT_TRUE(hotkey->register_(ShortcutChoice::optionShiftM));

    // Destroying the Hotkey releases the captured action, leaving witness with one owner. It
    // neither unregisters the key nor removes the handler, so press still reports one handler run.
    hotkey.reset();
    EXPECT_EQ(witness.use_count(), 1);
    EXPECT_EQ(system->registrations().size(), 1u);
    EXPECT_EQ(system->handlerCount(), 1u);
    EXPECT_EQ(system->press(combination(0x0A00)), 1); // the handler runs and finds nothing to do
    EXPECT_EQ(*witness, 0);
}

} // namespace
