#include "MacSim/ConsoleInterface.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "MacSim/SimConsole.hpp"

namespace macsim {

namespace {

class NothingDrawn final : public ConsoleInterface {
public:
    ConsoleReply screenshot() override { return unavailable("screenshot"); }
    ConsoleReply click(SimPoint) override { return unavailable("click"); }
    ConsoleReply clickLabel(const std::string&) override { return unavailable("click-label"); }
    ConsoleReply key(const KeyCombo&) override { return unavailable("key"); }
    ConsoleReply labels() override { return unavailable("labels"); }

private:
    static ConsoleReply unavailable(const std::string& command) {
        return ConsoleReply::failed("\"" + command +
                                    "\" is not available: the interface is not drawn on this simulated Mac.");
    }
};

/// A whole argument as a finite number.
std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::shared_ptr<ConsoleInterface> ConsoleInterface::unavailable() {
    return std::make_shared<NothingDrawn>();
}

void ConsoleInterface::registerCommands(SimConsole& console, std::shared_ptr<ConsoleInterface> interface) {
    // The client keeps the file's name and writes the bytes itself; only the picture travels.
    console.registerCommand("screenshot", [interface](const std::vector<std::string>& arguments) {
        return arguments.empty() ? interface->screenshot() : ConsoleProtocol::wrongArguments("screenshot");
    });
    console.registerCommand("click", [interface](const std::vector<std::string>& arguments) {
        const auto x = arguments.size() == 2 ? number(arguments[0]) : std::nullopt;
        const auto y = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
        if (!x || !y)
            return ConsoleProtocol::wrongArguments(
                "click", "X and Y are numbers: a point of the display in points from its top-left corner.");
        return interface->click({*x, *y});
    });
    console.registerCommand("click-label", [interface](const std::vector<std::string>& arguments) {
        if (arguments.size() != 1 || arguments[0].empty())
            return ConsoleProtocol::wrongArguments(
                "click-label", "Give the label as one argument (quote a label with blanks).");
        return interface->clickLabel(arguments[0]);
    });
    console.registerCommand("key", [interface](const std::vector<std::string>& arguments) {
        const auto combo = arguments.size() == 1 ? KeyCombo::parse(arguments[0]) : std::nullopt;
        if (!combo)
            return ConsoleProtocol::wrongArguments(
                "key", "COMBO is modifiers and one key joined by \"+\": cmd+q, tab, opt+shift+m.");
        return interface->key(*combo);
    });
    console.registerCommand("labels", [interface](const std::vector<std::string>& arguments) {
        return arguments.empty() ? interface->labels() : ConsoleProtocol::wrongArguments("labels");
    });
}

} // namespace macsim
