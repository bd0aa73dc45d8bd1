/*
 * Tests a simulated Carbon-style hot key registry. A combination can be held by another
 * application through holdElsewhere or registered by this one, and either hold refuses further
 * registrations of the same combination until it is released. press looks up the registered
 * combination and hands its EventHotKeyID to handlers installed for hot key presses, returning a
 * count the tests check, and failHandlerInstallation scripts the status an installation answers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MacSim/SimHotKeys.hpp"

namespace {

using namespace macsim;

const SimHotKeys::Combination optionShiftM{46, optionKey | shiftKey};

TEST(SimHotKeys, CombinationHeldByAnyoneIsRefusedUntilReleased) {
    SimHotKeys keys;
    auto target = keys.getApplicationEventTarget();
    EventHotKeyRef ref = 0;

    // Held by another application, the combination is refused with eventHotKeyExistsErr even
    // though this application holds nothing.
    keys.holdElsewhere(optionShiftM);
    EXPECT_EQ(
        keys.registerEventHotKey(46, optionShiftM.modifiers, {1, 1}, target, kEventHotKeyExclusive, &ref),
        eventHotKeyExistsErr);
    keys.releaseElsewhere(optionShiftM);
    // Once released, registration succeeds and stores the reference in ref.
    ASSERT_EQ(
        keys.registerEventHotKey(46, optionShiftM.modifiers, {1, 1}, target, kEventHotKeyExclusive, &ref),
        noErr);
    // This application's own registration holds it too.
    EXPECT_EQ(keys.registerEventHotKey(46, optionShiftM.modifiers, {1, 2}, target, 0, nullptr),
              eventHotKeyExistsErr);

    EXPECT_EQ(keys.unregisterEventHotKey(ref), noErr);
    // A reference already unregistered is invalid.
    EXPECT_EQ(keys.unregisterEventHotKey(ref), eventHotKeyInvalidErr);
    EXPECT_TRUE(keys.registrations().empty());
}

TEST(SimHotKeys, PressDeliversTheIdentityToHandlersOfHotKeyPressesOnly) {
    SimHotKeys keys;
    auto target = keys.getApplicationEventTarget();
    std::vector<EventHotKeyID> received;
    int otherKinds = 0;
    ASSERT_EQ(keys.installEventHandler(
                  target,
                  [&](const HotKeyEvent& event) {
                      received.push_back(event.hotKeyID);
                      return noErr;
                  },
                  {{kEventClassKeyboard, kEventHotKeyPressed}}, nullptr),
              noErr);
    ASSERT_EQ(keys.installEventHandler(
                  target,
                  [&](const HotKeyEvent&) {
                      ++otherKinds;
                      return noErr;
                  },
                  {{kEventClassKeyboard, 6}}, nullptr),
              noErr);

    // press returns 0 when no registration matches, and 1 once one does.
    EXPECT_EQ(keys.press(optionShiftM), 0); // nobody registered it
    ASSERT_EQ(keys.registerEventHotKey(46, optionShiftM.modifiers, {0x41424344, 7}, target, 0, nullptr),
              noErr);
    EXPECT_EQ(keys.press(optionShiftM), 1);
    EXPECT_EQ(received, (std::vector<EventHotKeyID>{{0x41424344, 7}}));
    // The handler installed for kind 6 is not called by a hot key press.
    EXPECT_EQ(otherKinds, 0);
}

TEST(SimHotKeys, ScriptedInstallFailureAnswersItsStatus) {
    SimHotKeys keys;
    // The scripted status is returned in place of noErr, and no handler is added.
    keys.failHandlerInstallation(-108);
    EXPECT_EQ(keys.installEventHandler(
                  keys.getApplicationEventTarget(), [](const HotKeyEvent&) { return noErr; },
                  {{kEventClassKeyboard, kEventHotKeyPressed}}, nullptr),
              -108);
    EXPECT_EQ(keys.handlerCount(), 0u);
}

} // namespace
