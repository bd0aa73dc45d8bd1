#include "ViewKit/Windows/ConsoleScreen.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "MacSim/SimMac.hpp"

namespace viewkit {

namespace {

/// Bytes in pages of their own, given back to the system whole. A picture's PNG grows on the encoder's
/// thread, and what a thread frees at the top of its allocator arena stays resident: malloc_trim
/// trims only the main arena's top.
class MappedBytes {
public:
    explicit MappedBytes(std::size_t capacity) : capacity(capacity) {
        void* pages = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        start = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
    }
    ~MappedBytes() {
        if (start)
            ::munmap(start, capacity);
    }
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    /// False when the bytes do not fit.
    bool append(const unsigned char* data, std::size_t length) {
        if (!start || capacity - size < length)
            return false;
        std::memcpy(start + size, data, length);
        size += length;
        return true;
    }
    std::string_view bytes() const { return {start, size}; }

private:
    char* start = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

/// More than the PNG of the image can take: its rows uncompressed, with deflate's and the chunks'
/// overhead (well under a percent) and the headers.
std::size_t pngBound(const Image& image) {
    const std::size_t raw = static_cast<std::size_t>(std::max(image.pixelHeight(), 0)) *
                            (1 + 4 * static_cast<std::size_t>(std::max(image.pixelWidth(), 0)));
    return raw + raw / 128 + 65536;
}

} // namespace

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
        auto png = std::make_shared<MappedBytes>(pngBound(picture));
        if (!picture.encodePNG([&](const unsigned char* data, std::size_t length) {
                return !closing->load() && png->append(data, length);
            }))
            return respond(macsim::ConsoleReply::failed("The display could not be drawn."));
        // The reply's copy is made on the main thread, whose allocations the interface's releases trim.
        mainLoop->post([png, respond] { respond(macsim::ConsoleReply::ok({}, std::string(png->bytes()))); });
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
    if (server->clickTarget(label))
        return macsim::ConsoleReply::ok("Pressed “" + ConsoleLabels::escaped(label) + "”.");
    std::string text = "Nothing on screen carries the label “" + label + "”.";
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
