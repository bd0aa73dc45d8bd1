// The interface's side of the owner's console: key combinations, and the arguments checked before
// the window server sees them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/ConsoleInterface.hpp"
#include "MacSim/SimConsole.hpp"
#include "Tests/MacSim/ConsoleTestSupport.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

using namespace macsim;
using Status = ConsoleReply::Status;

// Each KeyCombo holds a number assigned to the key, then the command, option, control and shift
// flags in that order, then the key's name in lower case.
TEST(KeyCombo, ReadsModifiersAndOneKeyInAnyCase) {
    struct Case {
        std::string text;
        std::optional<KeyCombo> combo;
    };
    // Aliases settle on one name: "enter" becomes "return", "esc" becomes "escape", "backspace"
    // becomes "delete", and "alt" counts as option.
    const std::vector<Case> cases{
        {"cmd+q", KeyCombo{12, true, false, false, false, "q"}},
        {"opt+shift+m", KeyCombo{46, false, true, false, true, "m"}},
        {"Command+Option+Control+Shift+Z", KeyCombo{6, true, true, true, true, "z"}},
        {"alt+ctrl+f12", KeyCombo{111, false, true, true, false, "f12"}},
        {"tab", KeyCombo{48, false, false, false, false, "tab"}},
        {"return", KeyCombo{36, false, false, false, false, "return"}},
        {"enter", KeyCombo{36, false, false, false, false, "return"}},
        {"Escape", KeyCombo{53, false, false, false, false, "escape"}},
        {"esc", KeyCombo{53, false, false, false, false, "escape"}},
        {"space", KeyCombo{49, false, false, false, false, "space"}},
        {"backspace", KeyCombo{51, false, false, false, false, "delete"}},
        {"cmd+,", KeyCombo{43, true, false, false, false, ","}},
        {"shift+down", KeyCombo{125, false, false, false, true, "down"}},
        {"cmd+0", KeyCombo{29, true, false, false, false, "0"}},
        // No key, a key twice, a modifier twice, a modifier as the key, unknown names.
        {"", std::nullopt},
        {"cmd+", std::nullopt},
        {"+q", std::nullopt},
        {"q+w", std::nullopt},
        {"cmd+cmd+q", std::nullopt},
        {"cmd+command+q", std::nullopt},
        {"shift", std::nullopt},
        {"hyper+q", std::nullopt},
        {"f13", std::nullopt},
        {"cmd q", std::nullopt},
    };
    // The text is streamed after a failure so the failing case can be named.
    for (const auto& c : cases)
        EXPECT_EQ(KeyCombo::parse(c.text), c.combo) << c.text;
    // `flags()` ORs one event mask per modifier that is set; with all four set, all four masks
    // appear.
    EXPECT_EQ(KeyCombo::parse("cmd+opt+ctrl+shift+a")->flags(),
              eventFlagMaskCommand | eventFlagMaskAlternate | eventFlagMaskControl | eventFlagMaskShift);
    // A key with no modifiers gives no flags at all.
    EXPECT_EQ(KeyCombo::parse("a")->flags(), 0u);
}

/// Notes what reaches the window server's side.
class RecordingInterface final : public ConsoleInterface {
public:
    // A screenshot answers through the responder rather than by returning a reply, which is the
    // path the console takes for that command.
    void screenshot(ConsoleResponder respond) override {
        calls.push_back("screenshot");
        respond(ConsoleReply::ok("2880 × 1800", "\x89PNG"));
    }
    ConsoleReply click(SimPoint point, ClickKind kind) override {
        clicks.push_back({point, kind});
        return ConsoleReply::ok("clicked");
    }
    ConsoleReply clickLabel(const std::string& label, ClickKind kind) override {
        // The click kind indexes `kindNames`, so a left click adds nothing and right or control
        // adds its suffix, as the expected `calls` below show.
        calls.push_back("label " + label + kindNames[static_cast<int>(kind)]);
        return ConsoleReply::ok("pressed");
    }
    ConsoleReply key(const KeyCombo& combo) override {
        keys.push_back(combo);
        return ConsoleReply::ok("typed");
    }
    ConsoleReply labels() override {
        calls.push_back("labels");
        return ConsoleReply::ok("\"Done\"  button");
    }

    static constexpr const char* kindNames[] = {"", " (right)", " (control)"};
    std::vector<std::string> calls;
    std::vector<std::pair<SimPoint, ClickKind>> clicks;
    std::vector<KeyCombo> keys;
};

// The console sits over a sandbox in a temporary folder and a virtual run loop, and every test
// registers its own interface before performing requests.
class InterfaceCommands : public testing::Test {
protected:
    ConsoleReply perform(const std::vector<std::string>& words) { return simtest::perform(console, words); }

    simtest::TemporaryFolder folder;
    SimConsole console{Sandbox(folder.path), std::make_shared<dispatch::VirtualRunLoop>()};
};

TEST_F(InterfaceCommands, HandsCheckedArgumentsToTheInterface) {
    auto interface = std::make_shared<RecordingInterface>();
    ConsoleInterface::registerCommands(console, interface);

    EXPECT_EQ(perform({"screenshot"}), ConsoleReply::ok("2880 × 1800", "\x89PNG"));
    EXPECT_EQ(perform({"click", "10.5", "-20"}), ConsoleReply::ok("clicked"));
    EXPECT_EQ(perform({"click", "1", "2", "right"}), ConsoleReply::ok("clicked"));
    EXPECT_EQ(perform({"click", "3", "4", "ctrl"}), ConsoleReply::ok("clicked"));
    EXPECT_EQ(perform({"click-label", "Quit Quorvel"}), ConsoleReply::ok("pressed"));
    // A lone "right" is read as the label itself, not as a click kind.
    EXPECT_EQ(perform({"click-label", "right"}), ConsoleReply::ok("pressed"));
    EXPECT_EQ(perform({"click-label", "Quorvel \u2014 Active", "right"}), ConsoleReply::ok("pressed"));
    EXPECT_EQ(perform({"click-label", "Quorvel \u2014 Active", "ctrl"}), ConsoleReply::ok("pressed"));
    EXPECT_EQ(perform({"key", "opt+shift+m"}), ConsoleReply::ok("typed"));
    EXPECT_EQ(perform({"labels"}), ConsoleReply::ok("\"Done\"  button"));
    // Clicks and keys are kept apart from `calls`, so this list holds only screenshot, label and
    // labels requests, in the order they were made.
    EXPECT_EQ(interface->calls,
              (std::vector<std::string>{"screenshot", "label Quit Quorvel", "label right",
                                        "label Quorvel \u2014 Active (right)",
                                        "label Quorvel \u2014 Active (control)", "labels"}));
    EXPECT_EQ(interface->clicks,
              (std::vector<std::pair<SimPoint, ClickKind>>{
                  {{10.5, -20}, ClickKind::left}, {{1, 2}, ClickKind::right}, {{3, 4}, ClickKind::control}}));
    EXPECT_EQ(interface->keys, (std::vector<KeyCombo>{*KeyCombo::parse("opt+shift+m")}));

    // Each request has a missing, extra or badly formed argument, and each must be refused before
    // it reaches the interface.
    const std::vector<std::vector<std::string>> wrong{
        {"screenshot", "shot.png"}, // the client keeps the file name to itself
        {"click"},
        {"click", "10"},
        {"click", "10", "20", "30"},
        {"click", "10", "20", "left"},
        {"click", "10", "20", "Right"},
        {"click", "10", "20", "right", "ctrl"},
        {"click", "ten", "20"},
        {"click", "10px", "20"},
        {"click", "nan", "20"},
        {"click", "inf", "20"},
        {"click-label"},
        {"click-label", ""},
        {"click-label", "Quit", "Quorvel"},
        {"click-label", "", "right"},
        {"click-label", "Quit", "right", "ctrl"},
        {"key"},
        {"key", "cmd+"},
        {"key", "cmd", "q"},
        {"labels", "Done"},
    };
    for (const auto& words : wrong) {
        const auto reply = perform(words);
        // On failure the word count and command name identify the case.
        EXPECT_EQ(reply.status, Status::usage) << words.size() << " " << words.front();
        // Appended rather than "\n" + usage: g++ 12 warns wrongly of an overlap on the latter.
        const std::string usage = std::string("\n").append(ConsoleProtocol::usage(words.front()));
        // The refusal ends with a line feed and then the command's usage text, whatever
        // explanation comes first.
        EXPECT_TRUE(reply.text.ends_with(usage)) << reply.text;
    }
    // The ten accepted requests above (six calls, three clicks, one key) are the only ones
    // recorded, so no refused request got through.
    EXPECT_EQ(interface->calls.size() + interface->clicks.size() + interface->keys.size(), 10u);
}

TEST_F(InterfaceCommands, WithNothingDrawnEveryOperationIsUnavailable) {
    // The unavailable interface refuses every operation, naming the command and saying nothing is
    // drawn.
    ConsoleInterface::registerCommands(console, ConsoleInterface::unavailable());
    const std::vector<std::vector<std::string>> requests{
        {"screenshot"}, {"click", "1", "2"}, {"click-label", "Quit"}, {"key", "cmd+q"}, {"labels"}};
    for (const auto& words : requests)
        EXPECT_EQ(
            perform(words),
            ConsoleReply::failed("\"" + words.front() +
                                 "\" is not available: the interface is not drawn on this simulated Mac."));
    // Arguments are still checked first.
    EXPECT_EQ(perform({"key", "cmd+"}).status, Status::usage);
}

} // namespace
