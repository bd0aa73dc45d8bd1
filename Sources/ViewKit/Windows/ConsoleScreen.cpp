/*
 * Turns console requests into the owner's actions on the simulated Mac: screenshots of the main
 * display, clicks at a point or on a label, keys, and display settings. A click point counts from
 * the display's top-left corner. It is turned into screen coordinates (y upwards) before `clickAt`
 * moves the pointer and presses a button through the input. Labels come from the window server's
 * clickable targets, listed through ConsoleLabels, which also offers a near label when none
 * matches. The shared `closing` flag lets a screenshot still encoding on the encoder queue stop
 * writing once the object is gone.
 */
#include "ViewKit/Windows/ConsoleScreen.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "MacSim/SimMac.hpp"

namespace viewkit {

namespace {

/// How a reply says what was clicked: "Clicked at 120,8." or, for a label, "Pressed “Pause”.".
std::string clicked(macsim::ClickKind kind, bool label, const std::string& what, bool reached) {
    // Right and control kinds win over the label verb, so a right-click on a label reads
    // "Right-clicked “Pause”."; a label follows the verb after a blank, a point after " at ".
    const char* verb = kind == macsim::ClickKind::right     ? "Right-clicked"
                       : kind == macsim::ClickKind::control ? "Control-clicked"
                       : label                              ? "Pressed"
                                                            : "Clicked";
    return std::string(verb) + (label ? " " : " at ") + what +
           (reached ? "." : "; the click reached nothing.");
}

} // namespace

ConsoleScreen::~ConsoleScreen() {
    // The flag lives in a shared_ptr that a pending encoding task also holds, so the task can
    // still read it after this object is destroyed.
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
    // The picture is composed here on the main thread, before the task is queued; only the PNG
    // encoding runs on the queue.
    encoder->async([picture = server->composeDisplay(screen->display), respond = std::move(respond),
                    closing = closing, mainLoop = &server->runLoop()] {
        // Its pages go back when it goes: the process gives large blocks pages of their own.
        auto png = std::make_shared<std::string>();
        // While `closing` is set, the write callback returns false instead of appending, so no
        // more bytes are collected.
        if (!picture.encodePNG([&](const unsigned char* data, std::size_t length) {
                if (closing->load())
                    return false;
                png->append(reinterpret_cast<const char*>(data), length);
                return true;
            }))
            return respond(macsim::ConsoleReply::failed("The display could not be drawn."));
        // The reply goes back through the main run loop, with the encoded bytes moved out of the
        // shared buffer into it.
        mainLoop->post([png, respond] { respond(macsim::ConsoleReply::ok({}, std::move(*png))); });
    });
}

macsim::ConsoleReply ConsoleScreen::click(macsim::SimPoint point, macsim::ClickKind kind) {
    const auto screen = server->mainScreen();
    if (!screen)
        return macsim::ConsoleReply::failed("The simulated Mac has no display.");
    const auto& frame = screen->frame;
    // Both bounds are half-open: on a display 1440 points wide, x = 1439 is accepted and x = 1440
    // is refused.
    if (point.x < 0 || point.y < 0 || point.x >= frame.width || point.y >= frame.height)
        return macsim::ConsoleReply::failed("The point lies outside the display.");
    // The console counts from the display's top-left corner; screens count upwards from the bottom.
    const bool reached = clickAt({frame.x + point.x, frame.y + frame.height - point.y}, kind);
    char where[64];
    // %g drops trailing zeros, so the point (120, 8) is written "120,8".
    std::snprintf(where, sizeof where, "%g,%g", point.x, point.y);
    return macsim::ConsoleReply::ok(clicked(kind, false, where, reached));
}

macsim::ConsoleReply ConsoleScreen::clickLabel(const std::string& label, macsim::ClickKind kind) {
    if (const auto target = server->clickableTarget(label)) {
        // The click lands on the centre of the target's frame, which is in screen coordinates.
        const bool reached = clickAt(target->frame.center(), kind);
        return macsim::ConsoleReply::ok(
            clicked(kind, true, "“" + ConsoleLabels::escaped(target->label) + "”", reached));
    }
    std::string text = "Nothing on screen carries the label “" + ConsoleLabels::escaped(label) + "”.";
    std::vector<std::string> known;
    // Only the listed lines are offered as suggestions, which excludes targets with no console
    // role such as plain text and images.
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
    // The modifiers are held through the key's press and release.
    const bool reached = input->ownerKey(combo.virtualKey, true, combo.flags(), characters(combo));
    // The release's result is ignored; whether the key reached a window is judged by the press
    // alone.
    input->ownerKey(combo.virtualKey, false, combo.flags(), characters(combo));
    return macsim::ConsoleReply::ok("Pressed " + combo.text() +
                                    (reached ? "." : "; the key reached no window."));
}

bool ConsoleScreen::clickAt(Point screenPoint, macsim::ClickKind kind) {
    const macsim::SimPoint to = server->globalPoint(screenPoint);
    const macsim::SimPoint from = server->displays()->cursorLocation();
    // The pointer moves only when it is not already at the point, so repeated clicks at one place
    // send no move.
    if (to != from)
        input->ownerMoveTo(to);
    const auto button =
        kind == macsim::ClickKind::right ? macsim::MouseButton::right : macsim::MouseButton::left;
    // A control-click is the left button pressed with the control flag held.
    const macsim::EventFlags flags = kind == macsim::ClickKind::control ? macsim::eventFlagMaskControl : 0;
    const bool reached = input->ownerButton(button, true, flags);
    input->ownerButton(button, false, flags);
    return reached;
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
    // A one-character key is uppercased under shift only for a–z: "a" becomes "A", while "1" stays
    // "1".
    if (combo.key.size() == 1)
        return combo.shift && combo.key[0] >= 'a' && combo.key[0] <= 'z'
                   ? std::string(1, static_cast<char>(combo.key[0] - 'a' + 'A'))
                   : combo.key;
    const auto found = named.find(combo.key);
    // Names missing from the table, such as arrow keys, type no characters.
    return found != named.end() ? found->second : std::string();
}

void ConsoleScreen::showDisplaySettings(const macsim::DisplaySettings& settings) {
    server->setSystemAppearance(settings.darkAppearance ? Appearance::dark : Appearance::light);
    // Both accessibility options are passed together, taken from the console's settings.
    server->setAccessibilityDisplayOptions({settings.reduceMotion, settings.increaseContrast});
}

} // namespace viewkit
