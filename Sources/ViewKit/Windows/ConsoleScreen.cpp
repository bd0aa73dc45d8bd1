#include "ViewKit/Windows/ConsoleScreen.hpp"

#include <cstdio>
#include <map>
#include <string>

#include "MacSim/SimMac.hpp"

namespace viewkit {

ConsoleScreen::~ConsoleScreen() {
    closing->store(true);
}

void ConsoleScreen::screenshot(macsim::ConsoleResponder respond) {
    const auto screen = server->mainScreen();
    if (!screen)
        return respond(macsim::ConsoleReply::failed("The simulated Mac has no display."));
    // Encoding takes three times as long as composing, and the main loop has better things to do
    // meanwhile. The console asks for the next picture only once this one is answered.
    if (!encoder)
        encoder = std::make_unique<dispatch::SerialQueue>("console screenshots");
    encoder->async([picture = server->composeDisplay(screen->display), respond = std::move(respond),
                    closing = closing, mainLoop = &server->runLoop()] {
        // Its pages go back when it goes: the process gives large blocks pages of their own.
        auto png = std::make_shared<std::string>();
        if (!picture.encodePNG([&](const unsigned char* data, std::size_t length) {
                if (closing->load())
                    return false;
                png->append(reinterpret_cast<const char*>(data), length);
                return true;
            }))
            return respond(macsim::ConsoleReply::failed("The display could not be drawn."));
        mainLoop->post([png, respond] { respond(macsim::ConsoleReply::ok({}, std::move(*png))); });
    });
}

macsim::ConsoleReply ConsoleScreen::click(macsim::SimPoint point) {
    const auto screen = server->mainScreen();
    if (!screen)
        return macsim::ConsoleReply::failed("The simulated Mac has no display.");
    const auto& frame = screen->frame;
    if (point.x < 0 || point.y < 0 || point.x >= frame.width || point.y >= frame.height)
        return macsim::ConsoleReply::failed("The point lies outside the display.");
    // The console counts from the display's top-left corner; screens count upwards from the bottom.
    server->click({frame.x + point.x, frame.y + frame.height - point.y});
    char where[64];
    std::snprintf(where, sizeof where, "%g,%g", point.x, point.y);
    return macsim::ConsoleReply::ok("Clicked at " + std::string(where) + ".");
}

macsim::ConsoleReply ConsoleScreen::clickLabel(const std::string& label) {
    std::vector<std::string> onScreen;
    for (const auto& target : server->clickableTargets())
        onScreen.push_back(target.label);
    if (const auto named = ConsoleLabels::matching(label, onScreen); named && server->clickTarget(*named))
        return macsim::ConsoleReply::ok("Pressed “" + ConsoleLabels::escaped(*named) + "”.");
    std::string text = "Nothing on screen carries the label “" + ConsoleLabels::escaped(label) + "”.";
    std::vector<std::string> known;
    for (const auto& line : clickable())
        known.push_back(line.label);
    if (const auto meant = ConsoleLabels::closest(label, known))
        text += " Did you mean “" + ConsoleLabels::escaped(*meant) + "”?";
    return macsim::ConsoleReply::failed(text);
}

macsim::ConsoleReply ConsoleScreen::labels() {
    return macsim::ConsoleReply::ok(ConsoleLabels::text(clickable()));
}

macsim::ConsoleReply ConsoleScreen::key(const macsim::KeyCombo& combo) {
    Modifiers modifiers;
    modifiers.shift = combo.shift;
    modifiers.control = combo.control;
    modifiers.option = combo.option;
    modifiers.command = combo.command;
    server->keyDown(combo.virtualKey, characters(combo), modifiers);
    return macsim::ConsoleReply::ok("Pressed " + combo.text() + ".");
}

std::vector<ConsoleLabels::Line> ConsoleScreen::clickable() const {
    const auto screen = server->mainScreen();
    if (!screen)
        return {};
    const auto& frame = screen->frame;
    return ConsoleLabels::lines(server->clickableTargets(), {frame.x, frame.y, frame.width, frame.height});
}

std::string ConsoleScreen::characters(const macsim::KeyCombo& combo) {
    static const std::map<std::string, std::string> named{
        {"return", "\r"},   {"enter", "\x03"}, {"tab", "\t"},      {"space", " "},
        {"escape", "\x1b"}, {"esc", "\x1b"},   {"delete", "\x7f"}, {"backspace", "\x7f"}};
    if (combo.key.size() == 1)
        return combo.shift && combo.key[0] >= 'a' && combo.key[0] <= 'z'
                   ? std::string(1, static_cast<char>(combo.key[0] - 'a' + 'A'))
                   : combo.key;
    const auto found = named.find(combo.key);
    return found != named.end() ? found->second : std::string();
}

void ConsoleScreen::showDisplaySettings(const macsim::DisplaySettings& settings) {
    server->setSystemAppearance(settings.darkAppearance ? Appearance::dark : Appearance::light);
    server->setAccessibilityDisplayOptions({settings.reduceMotion, settings.increaseContrast});
}

} // namespace viewkit
