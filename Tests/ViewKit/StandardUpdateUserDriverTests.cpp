/*
 * Tests of StandardUpdateUserDriver on a simulated desk. Each case builds an UpdateDesk, shows one
 * outcome, runs the loop until idle, then checks window order, the keyboard, heading, text and the
 * labelled targets that the console lists. Others close the window by button, Escape, command-W or
 * its close button. They check the single answer for a found update and that dismissal or
 * replacement still hands the keyboard back to Settings. The last renders all outcomes light and
 * dark into a PNG sheet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/ViewKit/SheetFolder.hpp"
#include "Tests/ViewKit/ViewTestSupport.hpp"
#include "Tests/ViewKit/WindowTesting.hpp"
#include "ViewKit/Windows/ConsoleLabels.hpp"
#include "ViewKit/Windows/StandardUpdateUserDriver.hpp"

namespace viewkit {
namespace {

using macsim::UpdateChoice;
using Driver = StandardUpdateUserDriver;

// The name and current version that appear in the texts, as in "Example 1.4 is the latest
// version."
const macsim::UpdateHostApplication example{"Example", "1.4"};

/// A desk with the framework's driver and two windows of the application: "Settings", which has the
/// keyboard, and "Other" in front of it without it, so the server alone would hand the keyboard on to
/// the wrong one.
struct UpdateDesk {
    // Settings takes the keyboard first; Other is then ordered in front without it.
    UpdateDesk() {
        settings->setTitle("Settings");
        settings->makeKeyAndOrderFront();
        other->setTitle("Other");
        other->orderFront();
    }

    /// What the owner's console lists of the driver's window, as "label role".
    std::vector<std::string> labels() {
        std::vector<std::string> found;
        const auto frame = desk.server.mainScreen()->frame;
        const Rect display{frame.x, frame.y, frame.width, frame.height};
        // Only lines placed in the driver's window, found by its title, are kept.
        for (const auto& line : ConsoleLabels::lines(desk.server.clickableTargets(), display))
            if (line.place == "window \"" + std::string(Driver::windowTitle) + "\"")
                found.push_back(line.label + " " + line.role);
        return found;
    }

    Desk desk{viewtest::textSystem()};
    std::shared_ptr<Window> settings = desk.window({100, 300, 300, 200}, standard);
    std::shared_ptr<Window> other = desk.window({700, 300, 300, 200}, standard);
    // The aliasing pointer has an empty owner, so it points at desk.server without ever deleting
    // it. Members are destroyed in reverse order, so the driver goes before the desk it refers to.
    std::shared_ptr<Driver> driver =
        Driver::make(desk.loop, std::shared_ptr<WindowServer>(std::shared_ptr<void>(), &desk.server));
};

enum class Outcome { notFound, found, failed };

void show(Driver& driver, Outcome outcome, std::function<void(UpdateChoice)> reply = nullptr) {
    switch (outcome) {
    case Outcome::notFound:
        driver.showUpdateNotFound(example);
        break;
    case Outcome::found:
        driver.showUpdateFound(
            example, {"2.0"}, reply ? std::move(reply) : [](UpdateChoice) {});
        break;
    case Outcome::failed:
        // The error's message is the text the window shows.
        driver.showUpdaterError(example, {"NSURLErrorDomain", -1009, "The network is offline."});
        break;
    }
}

TEST(StandardUpdateUserDriver, ShowsEachOutcomeInFrontWithTheKeyboardAndItsLabelledButtons) {
    struct Case {
        const char* name;
        Outcome outcome;
        std::string heading;
        std::string text;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"no update",
         Outcome::notFound,
         "No Update Available",
         "Example 1.4 is the latest version.",
         {"close button button", "OK button"}},
        {"a found update",
         Outcome::found,
         "A new version of Example is available",
         "Version 2.0 is available; you have version 1.4. Would you like to install it now?",
         {"close button button", "Skip This Version button", "Not Now button", "Install Update button"}},
        {"a failed check",
         Outcome::failed,
         "Update Check Failed",
         "The network is offline.",
         {"close button button", "OK button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateDesk desk;
        show(*desk.driver, c.outcome);
        desk.desk.loop->runUntilIdle();

        const auto window = desk.driver->shownWindow();
        ASSERT_TRUE(window);
        // The driver's window must be frontmost, ahead of Other.
        EXPECT_EQ(desk.desk.server.orderedWindows().front(), window);
        EXPECT_TRUE(window->isKey());
        EXPECT_EQ(desk.driver->heading(), c.heading);
        EXPECT_EQ(desk.driver->text(), c.text);
        EXPECT_EQ(desk.labels(), c.labels);
    }
}

/// How the owner closes the window: a press of a labelled button, or a key.
struct Closing {
    const char* name;
    std::function<void(WindowServer&)> close;
};

// The test fails if no target with the label can be clicked.
Closing press(const char* label) {
    return {label, [label](WindowServer& server) { EXPECT_TRUE(server.clickTarget(label)); }};
}
const Closing escape{"Escape", [](WindowServer& server) { server.keyDown(KeyCode::escape, "\x1b"); }};
const Closing commandW{"command-W",
                       [](WindowServer& server) { server.keyDown(KeyCode::w, "w", {.command = true}); }};

TEST(StandardUpdateUserDriver, AnOutcomeClosesByOkEscapeCommandWOrItsCloseButtonAndGivesTheKeyboardBack) {
    for (const Outcome outcome : {Outcome::notFound, Outcome::failed}) {
        for (const Closing& closing : {press("OK"), escape, commandW, press("close button")}) {
            SCOPED_TRACE(closing.name);
            UpdateDesk desk;
            show(*desk.driver, outcome);
            desk.desk.loop->runUntilIdle();
            closing.close(desk.desk.server);
            desk.desk.loop->runUntilIdle();

            // The keyboard returns to Settings, not to Other, which stands in front of it.
            EXPECT_EQ(desk.driver->shownWindow(), nullptr);
            EXPECT_TRUE(desk.labels().empty());
            EXPECT_TRUE(desk.settings->isKey());
        }
    }
}

TEST(StandardUpdateUserDriver, AFoundUpdateAnswersOnceWithTheButtonPressedAndLaterForAnyOtherClose) {
    const std::pair<Closing, UpdateChoice> cases[] = {
        {press("Install Update"), UpdateChoice::install},
        {press("Not Now"), UpdateChoice::later},
        {press("Skip This Version"), UpdateChoice::skip},
        {escape, UpdateChoice::later},
        {commandW, UpdateChoice::later},
        {press("close button"), UpdateChoice::later},
    };
    for (const auto& [closing, choice] : cases) {
        SCOPED_TRACE(closing.name);
        UpdateDesk desk;
        std::vector<UpdateChoice> answers;
        show(*desk.driver, Outcome::found, [&](UpdateChoice answer) { answers.push_back(answer); });
        desk.desk.loop->runUntilIdle();
        closing.close(desk.desk.server);
        desk.desk.loop->runUntilIdle();

        // Exactly one answer: the pressed button's choice, or later for a key or the close button.
        EXPECT_EQ(answers, std::vector<UpdateChoice>{choice});
        EXPECT_EQ(desk.driver->shownWindow(), nullptr);
        EXPECT_TRUE(desk.settings->isKey());
    }
}

TEST(StandardUpdateUserDriver, ASessionThatEndsElsewhereTakesOnlyTheUpdateAwayWithoutAnAnswer) {
    UpdateDesk desk;
    int answers = 0;
    show(*desk.driver, Outcome::found, [&](UpdateChoice) { ++answers; });
    // Dismissing a shown update closes its window without running the loop and without calling the
    // reply.
    desk.driver->dismissUpdateInstallation();
    EXPECT_EQ(desk.driver->shownWindow(), nullptr);
    EXPECT_TRUE(desk.settings->isKey());
    EXPECT_EQ(answers, 0);

    show(*desk.driver, Outcome::notFound);
    // Dismissal leaves a not-found outcome shown.
    desk.driver->dismissUpdateInstallation();
    EXPECT_NE(desk.driver->shownWindow(), nullptr);
}

TEST(StandardUpdateUserDriver, AnOutcomeTakesThePlaceOfTheOneShownAndTheKeyboardStillGoesBack) {
    UpdateDesk desk;
    show(*desk.driver, Outcome::failed);
    const auto first = desk.driver->shownWindow();
    // The second outcome reuses the first one's window and replaces its buttons and heading.
    show(*desk.driver, Outcome::notFound);
    desk.desk.loop->runUntilIdle();
    EXPECT_EQ(desk.driver->shownWindow(), first);
    EXPECT_EQ(desk.labels(), (std::vector<std::string>{"close button button", "OK button"}));
    EXPECT_EQ(desk.driver->heading(), "No Update Available");

    // The keyboard is already back with Settings right after the click, before any loop run.
    EXPECT_TRUE(desk.desk.server.clickTarget("OK"));
    EXPECT_TRUE(desk.settings->isKey());
}

TEST(StandardUpdateUserDriver, DrawsTheSheetOfItsWindowsLightAndDark) {
    constexpr double gap = 30;
    struct Drawn {
        Image image;
        Size size;
    };
    std::vector<std::vector<Drawn>> rows;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        std::vector<Drawn> row;
        for (const Outcome outcome : {Outcome::notFound, Outcome::found, Outcome::failed}) {
            UpdateDesk desk;
            desk.desk.server.setSystemAppearance(appearance);
            show(*desk.driver, outcome);
            desk.desk.loop->runUntilIdle();
            const auto window = desk.driver->shownWindow();
            ASSERT_TRUE(window);
            EXPECT_EQ(window->effectiveAppearance(), appearance);
            row.push_back({window->render(), window->frame().size()});
        }
        rows.push_back(std::move(row));
    }
    // Sizes come from the light row. For example, three 400-point windows give 30 + 3·430 = 1320
    // points across. The height is one gap plus two rows, each the tallest window plus a gap.
    Size sheetSize{gap, gap};
    double rowHeight = 0;
    for (const Drawn& drawn : rows[0]) {
        sheetSize.width += drawn.size.width + gap;
        rowHeight = std::max(rowHeight, drawn.size.height);
    }
    sheetSize.height += 2 * (rowHeight + gap);
    Image sheet = Image::make(sheetSize, 2);
    {
        Painter painter(sheet);
        painter.fillRect({0, 0, sheetSize.width, sheetSize.height}, Color::hex(0x9A9AA0));
        double y = gap;
        for (const auto& row : rows) {
            double x = gap;
            for (const Drawn& drawn : row) {
                painter.drawImage(drawn.image, {x, y, drawn.size.width, drawn.size.height});
                x += drawn.size.width + gap;
            }
            y += rowHeight + gap;
        }
    }
    SheetFolder folder;
    // The test expects writePNG to return no error value.
    EXPECT_EQ(sheet.writePNG(folder.path / "update-windows-sheet.png"), std::nullopt);
}

} // namespace
} // namespace viewkit
