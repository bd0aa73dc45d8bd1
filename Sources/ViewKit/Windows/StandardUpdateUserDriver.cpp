/*
 * Shows the update framework's outcomes in one reusable titled window. Each outcome becomes a
 * Message; present makes the window and its hosting view on first use, remembers the key window,
 * stores the message and the reply, rebuilds the content and shows the window centred. The hosting
 * view's builder reaches the driver through a weak pointer and calls body, which lays out either
 * the one-button alert or the three-choice update panel. Every way of closing ends in
 * windowWillClose, which gives the keyboard back and answers a still-pending reply with later;
 * choose and dismissUpdateInstallation take the reply first, so it is answered at most once.
 */
#include "ViewKit/Windows/StandardUpdateUserDriver.hpp"

#include <utility>
#include <vector>

#include "ViewKit/Graphics/Font.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Path.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/KeyEquivalent.hpp"
#include "ViewKit/Views/Style.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {
namespace {

// Width of the one-button alert: no update found, or a failed check.
constexpr double alertWidth = 280;
// Width of the found-update panel with its three buttons.
constexpr double updateWidth = 460;
const EdgeInsets margins{20, 20, 18, 20};

/// Escape closes it, as it closes the platform's alerts, whichever button is shown.
class UpdateWindow final : public Window {
public:
    using Window::Window;

protected:
    // Routes Escape through performClose, so it ends in windowWillClose as the close button does.
    bool cancelOperation() override { return performClose(); }
};

/// The framework's own mark: a downward arrow on a disc of the accent colour.
View updateMark(double side) {
    // Drawn in units of a sixteenth of the side, so a 52-point mark has 3.25-point units and a
    // 4.55-point stroke. Y grows downward in the canvas: the shaft ends at the head 3 units below
    // centre, and the bar 5 units below sits under the tip.
    return Canvas([](Painter& painter, Rect rect, const Environment& environment) {
               Path disc;
               // Inset by one point so the disc's edge stays inside the rect.
               disc.addEllipse(rect.insetBy(1, 1));
               painter.fill(disc, environment.color(SemanticColor::systemAccent));
               const double unit = rect.width / 16;
               const Point center = rect.center();
               Path arrow;
               arrow.moveTo({center.x, center.y - 4.5 * unit});
               arrow.lineTo({center.x, center.y + 3 * unit});
               arrow.moveTo({center.x - 3.5 * unit, center.y - 0.5 * unit});
               arrow.lineTo({center.x, center.y + 3 * unit});
               arrow.lineTo({center.x + 3.5 * unit, center.y - 0.5 * unit});
               arrow.moveTo({center.x - 4.5 * unit, center.y + 5 * unit});
               arrow.lineTo({center.x + 4.5 * unit, center.y + 5 * unit});
               painter.stroke(arrow, Color::white(1), {1.4 * unit, LineCap::round, LineJoin::round});
           })
        .frame(side, side)
        .accessibilityHidden();
}

// The name alone without a version; otherwise name and version joined by a space, as "App 2.1".
std::string named(const macsim::UpdateHostApplication& application) {
    if (application.version.empty())
        return application.name;
    return application.name + " " + application.version;
}

} // namespace

// Token is private, so code outside the class can only build the driver here, as a shared_ptr;
// present relies on that for weak_from_this and shared_from_this.
std::shared_ptr<StandardUpdateUserDriver>
StandardUpdateUserDriver::make(std::shared_ptr<dispatch::RunLoop> runLoop,
                               std::shared_ptr<WindowServer> server) {
    return std::make_shared<StandardUpdateUserDriver>(Token{}, std::move(runLoop), std::move(server));
}

StandardUpdateUserDriver::StandardUpdateUserDriver(Token, std::shared_ptr<dispatch::RunLoop> runLoop,
                                                   std::shared_ptr<WindowServer> server)
    : loop(std::move(runLoop)), server(std::move(server)) {}

// Hides a window left open; a pending reply is not called here.
StandardUpdateUserDriver::~StandardUpdateUserDriver() {
    if (window)
        window->orderOut();
}

void StandardUpdateUserDriver::showUpdateNotFound(const macsim::UpdateHostApplication& application) {
    // The wording depends on which fields are present: name "App" with no version gives "You have
    // the latest version of App."; only both together use named.
    std::string text;
    if (application.name.empty())
        text = "You have the latest version.";
    else if (application.version.empty())
        text = "You have the latest version of " + application.name + ".";
    else
        text = named(application) + " is the latest version.";
    present({"No Update Available", std::move(text), false}, nullptr);
}

void StandardUpdateUserDriver::showUpdateFound(const macsim::UpdateHostApplication& application,
                                               const macsim::UpdateItem& item,
                                               std::function<void(macsim::UpdateChoice)> answer) {
    std::string heading = application.name.empty() ? "A new version is available"
                                                   : "A new version of " + application.name + " is available";
    // With display version "2.0" and installed version "1.5": "Version 2.0 is available; you have
    // version 1.5. Would you like to install it now?"
    std::string text;
    if (!item.displayVersionString.empty())
        text = "Version " + item.displayVersionString + " is available";
    else
        text = "A newer version is available";
    if (!application.version.empty())
        text += "; you have version " + application.version;
    text += ". Would you like to install it now?";
    present({std::move(heading), std::move(text), true}, std::move(answer));
}

void StandardUpdateUserDriver::showUpdaterError(const macsim::UpdateHostApplication&,
                                                const macsim::ServiceError& error) {
    // A fallback for an error without a description.
    std::string text = error.localizedDescription.empty() ? "The check for updates did not finish."
                                                          : error.localizedDescription;
    present({"Update Check Failed", std::move(text), false}, nullptr);
}

void StandardUpdateUserDriver::dismissUpdateInstallation() {
    // Only a shown update belongs to the session; an outcome with OK stays until the owner closes it.
    if (!std::exchange(reply, nullptr))
        return;
    // The reply is already taken, so windowWillClose does not answer it with later.
    if (window && window->isVisible())
        window->close();
}

void StandardUpdateUserDriver::windowWillClose(Window&) {
    // Still ordered in: the window that had the keyboard takes it back before the server picks one.
    if (auto previous = previousKey.lock(); previous && previous != window && previous->isVisible())
        previous->makeKey();
    // Cleared so the next present records the key window of that moment.
    previousKey.reset();
    // A found update closed by the close button, Escape or command-W is answered later; the OK
    // alerts have no reply.
    if (auto answer = std::exchange(reply, nullptr))
        answer(macsim::UpdateChoice::later);
}

std::shared_ptr<Window> StandardUpdateUserDriver::shownWindow() const {
    // Hands out the window only while visible, so callers never get a hidden one.
    return window && window->isVisible() ? window : nullptr;
}

void StandardUpdateUserDriver::present(Message shown, std::function<void(macsim::UpdateChoice)> answer) {
    // Window and hosting view are made on the first outcome and reused; later outcomes only
    // replace the message and the reply.
    if (!window) {
        window = std::make_shared<UpdateWindow>(*server, Rect{0, 0, 10, 10},
                                                StyleMask::titled | StyleMask::closable);
        window->setTitle(windowTitle);
        window->setButtonHidden(WindowButton::miniaturize, true);
        window->setButtonHidden(WindowButton::zoom, true);
        Environment environment;
        environment.textSystem = server->textSystem();
        environment.backingScale = window->backingScaleFactor();
        // The builder holds the driver weakly, since the driver owns the view through content;
        // once the driver is gone it builds an empty View.
        std::weak_ptr<StandardUpdateUserDriver> weak = weak_from_this();
        content = std::make_shared<HostingView>(
            loop,
            [weak] {
                const auto driver = weak.lock();
                return driver ? driver->body() : View();
            },
            std::move(environment));
        window->setContentView(content);
        window->setContentSizeFollowsContent(true);
        window->delegate = std::weak_ptr<WindowDelegate>(shared_from_this());
    }
    // Recorded only when the window is hidden, so an outcome replacing a shown one keeps the
    // earlier key window and never records this window itself.
    if (!window->isVisible())
        previousKey = server->keyWindow();
    message = std::move(shown);
    // A reply still pending from a shown update is replaced here without being called.
    reply = std::move(answer);
    // Rebuilt before center, so the content size the window follows and centres by is that of the
    // new words.
    content->rebuildNow();
    window->center();
    window->makeKeyAndOrderFront();
}

void StandardUpdateUserDriver::choose(macsim::UpdateChoice choice) {
    // The reply is taken before closing so windowWillClose does not answer later, and called
    // after, so the window is already gone when the choice arrives.
    auto answer = std::exchange(reply, nullptr);
    if (window && window->isVisible())
        window->close();
    if (answer)
        answer(choice);
}

View StandardUpdateUserDriver::body() {
    std::weak_ptr<StandardUpdateUserDriver> weak = weak_from_this();
    // Makes a button action; no choice means OK, which only closes the window and leaves the reply
    // to windowWillClose.
    auto act = [weak](std::optional<macsim::UpdateChoice> choice) {
        return [weak, choice] {
            const auto driver = weak.lock();
            if (!driver)
                return;
            if (choice)
                driver->choose(*choice);
            else if (driver->window)
                driver->window->close();
        };
    };
    View heading = Text(message.heading).font(Font::system(13, FontWeight::bold));
    if (!message.offersUpdate) {
        // 280 − 20 − 20 = 240 points between the margins; the OK label is framed at 216.
        const double buttonWidth = alertWidth - margins.leading - margins.trailing;
        View ok = Button(Text(okTitle).frame(buttonWidth - 24, std::nullopt), act(std::nullopt))
                      .keyboardShortcut(KeyEquivalent::defaultAction());
        return VStack(HorizontalAlignment::center, 0,
                      {updateMark(52).padding(EdgeInsets{0, 0, 12, 0}),
                       heading.multilineTextAlignment(TextAlignment::center),
                       Text(message.text)
                           .font(Font::system(11))
                           .multilineTextAlignment(TextAlignment::center)
                           .padding(EdgeInsets{6, 0, 0, 0}),
                       ok.padding(EdgeInsets{18, 0, 0, 0})})
            .padding(margins)
            .frame(alertWidth, std::nullopt);
    }
    // Skip stays on the leading side; the Spacer pushes Not Now and Install to the trailing edge,
    // with Not Now on the cancel shortcut and Install on the default one.
    View skip = Button(skipTitle, act(macsim::UpdateChoice::skip));
    View later =
        Button(laterTitle, act(macsim::UpdateChoice::later)).keyboardShortcut(KeyEquivalent::cancelAction());
    View install = Button(installTitle, act(macsim::UpdateChoice::install))
                       .keyboardShortcut(KeyEquivalent::defaultAction());
    // The mark stands beside a leading-aligned column of heading, text and buttons, all in a
    // 460-point frame.
    return HStack(VerticalAlignment::top, 16,
                  {updateMark(56),
                   VStack(HorizontalAlignment::leading, 0,
                          {heading, Text(message.text).font(Font::system(12)).padding(EdgeInsets{6, 0, 0, 0}),
                           HStack(VerticalAlignment::center, 8, {skip, Spacer(), later, install})
                               .padding(EdgeInsets{20, 0, 0, 0})})})
        .padding(margins)
        .frame(updateWidth, std::nullopt);
}

} // namespace viewkit
