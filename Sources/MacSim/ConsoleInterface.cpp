/*
 * Connects the console's interface commands to a ConsoleInterface object, and supplies an
 * interface that fails every operation with a message naming the command. registerCommands wraps
 * each synchronous operation in a handler that holds its own shared pointer to the interface, so
 * the interface lives as long as the console keeps any handler. Screenshot is registered as
 * asynchronous: its handler hands the responder on and returns without a reply.
 */
#include "MacSim/ConsoleInterface.hpp"

#include <utility>
#include <vector>

#include "MacSim/ConsoleArguments.hpp"

namespace macsim {

namespace {

// Every operation fails; the screenshot calls its responder at once, since there is no picture to
// wait for.
class NothingDrawn final : public ConsoleInterface {
public:
    void screenshot(ConsoleResponder respond) override { respond(unavailable("screenshot")); }
    ConsoleReply click(SimPoint, ClickKind) override { return unavailable("click"); }
    ConsoleReply clickLabel(const std::string&, ClickKind) override { return unavailable("click-label"); }
    ConsoleReply key(const KeyCombo&) override { return unavailable("key"); }
    ConsoleReply labels() override { return unavailable("labels"); }

private:
    static ConsoleReply unavailable(const std::string& command) {
        return ConsoleReply::failed("\"" + command +
                                    "\" is not available: the interface is not drawn on this simulated Mac.");
    }
};

/// The kind of click the word at `place` names; a left one without a word.
ClickKind clickKind(const std::vector<std::string>& arguments, std::size_t place) {
    // A word that names no click kind also falls back to left; for click's words ("10", "20",
    // "ctrl") with place 2, the third word is read.
    return arguments.size() > place ? ConsoleArguments::click(arguments[place]).value_or(ClickKind::left)
                                    : ClickKind::left;
}

} // namespace

std::shared_ptr<ConsoleInterface> ConsoleInterface::unavailable() {
    return std::make_shared<NothingDrawn>();
}

void ConsoleInterface::registerCommands(SimConsole& console, std::shared_ptr<ConsoleInterface> interface) {
    using Words = std::vector<std::string>;
    using Operation = ConsoleReply (*)(ConsoleInterface&, const Words&);
    // Each runs with the arguments its command takes.
    const std::pair<const char*, Operation> operations[] = {
        {"click",
         [](ConsoleInterface& screen, const Words& arguments) {
             // A number that does not parse becomes 0 instead of failing here, since the console
             // checks arguments first and isPoint demands both be numbers.
             return screen.click({ConsoleArguments::number(arguments[0]).value_or(0),
                                  ConsoleArguments::number(arguments[1]).value_or(0)},
                                 clickKind(arguments, 2));
         }},
        {"click-label",
         [](ConsoleInterface& screen, const Words& arguments) {
             return screen.clickLabel(arguments[0], clickKind(arguments, 1));
         }},
        {"key",
         [](ConsoleInterface& screen, const Words& arguments) {
             // A combo that does not parse becomes a default KeyCombo; isKeyCombo has already
             // refused such words.
             return screen.key(KeyCombo::parse(arguments[0]).value_or(KeyCombo{}));
         }},
        {"labels", [](ConsoleInterface& screen, const Words&) { return screen.labels(); }},
    };
    for (const auto& [name, operation] : operations) {
        // The init-capture copies the function pointer out of the structured binding; each handler
        // also copies the shared pointer, keeping the interface alive.
        console.registerCommand(name, [interface, operation = operation](const Words& arguments) {
            return operation(*interface, arguments);
        });
    }
    // The screenshot's file name stays with the client, which writes the bytes itself: only the picture
    // travels, and it may be answered later.
    console.registerAsyncCommand("screenshot", [interface](const Words&, ConsoleResponder respond) {
        // The responder is moved into the interface, which may call it later and from another
        // thread.
        interface->screenshot(std::move(respond));
    });
}

} // namespace macsim
