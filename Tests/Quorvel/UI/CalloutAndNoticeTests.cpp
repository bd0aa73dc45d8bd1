#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/CalloutView.hpp"
#include "Quorvel/UI/NoticeView.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Control.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;
using Action = Presentation::Action;

const std::string accessText =
    "Quorvel needs \u201c" + std::string("Accessibility") + "\u201d to move the cursor.";

class CalloutsAndNotices : public ::testing::Test {
protected:
    std::unique_ptr<HostingView> host(std::function<View()> root, bool dark = false) {
        auto made = std::make_unique<HostingView>(loop, std::move(root), uitest::environment(dark, 2));
        made->rebuildNow();
        return made;
    }
    std::function<void(const std::string&)> recorder() {
        return [this](const std::string& text) { spoken.push_back(text); };
    }

    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    std::vector<std::string> spoken;
};

TEST_F(CalloutsAndNotices, CalloutButtonsFollowSeverityActionAndChecking) {
    struct Case {
        bool critical;
        std::optional<Action> action;
        bool checking;
        /// Title and whether it can be pressed, in order.
        std::vector<std::pair<std::string, bool>> buttons;
    };
    using B = std::vector<std::pair<std::string, bool>>;
    const std::vector<Case> cases{
        {true, Action::openSettings, false, B{{"Open System Settings", true}, {"Show Log", true}}},
        // Critical buttons never wait for a check.
        {true, Action::openSettings, true, B{{"Open System Settings", true}, {"Show Log", true}}},
        {true, std::nullopt, false, B{{"Restart", true}, {"Show Log", true}}},
        // A critical callout never offers to check again: it restarts.
        {true, Action::checkAgain, true, B{{"Restart", true}, {"Show Log", true}}},
        {false, Action::openSettings, false, B{{"Open System Settings", true}}},
        {false, Action::openSettings, true, B{{"Open System Settings", false}}},
        {false, Action::checkAgain, false, B{{"Check again", true}}},
        {false, Action::checkAgain, true, B{{"Checking\u2026", false}}},
        {false, std::nullopt, false, B{}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        Presentation::Callout callout{c.critical, "Title", "Text", c.action};
        auto view = host([&] {
            return CalloutView{
                callout, c.checking, [&] { calls.push_back("primary"); }, [&] { calls.push_back("log"); }, {}}
                .body()
                .frame(296, std::nullopt);
        });
        std::string name = std::string(c.critical ? "critical" : "caution") + " " +
                           (c.action ? std::to_string(int(*c.action)) : "none") +
                           (c.checking ? " checking" : "");
        B buttons;
        std::vector<std::string> labels;
        for (const auto& element : view->accessibilityElements()) {
            labels.push_back(element.label);
            if (element.role == AccessibilityRole::button)
                buttons.emplace_back(element.label, element.enabled);
        }
        EXPECT_EQ(buttons, c.buttons) << name;
        // One container whose title, text and buttons stay reachable one by one.
        ASSERT_GE(labels.size(), 3u) << name;
        EXPECT_EQ(std::vector<std::string>(labels.begin() + 1, labels.begin() + 3),
                  (std::vector<std::string>{"Title", "Text"}))
            << name;
        std::vector<std::string> expectedCalls;
        for (const auto& [title, enabled] : c.buttons) {
            EXPECT_EQ(view->press(title), enabled) << name << ": " << title;
            if (enabled)
                expectedCalls.push_back(title == "Show Log" ? "log" : "primary");
        }
        EXPECT_EQ(calls, expectedCalls) << name;
    }
}

TEST_F(CalloutsAndNotices, ACalloutWithoutButtonsEndsAfterItsTextAndLongTextGrowsItTaller) {
    auto heightOf = [&](Presentation::Callout callout) {
        return host([callout] {
                   return CalloutView{callout, false, {}, {}, {}}.body().frame(296, std::nullopt);
               })
            ->fittingSize();
    };
    Size plain = heightOf({false, "Movement couldn\u2019t be confirmed", accessText, std::nullopt});
    Size withButton =
        heightOf({false, "Movement couldn\u2019t be confirmed", accessText, Action::checkAgain});
    double buttonHeight = host([] { return Button("Check again", [] {}); })->fittingSize().height;
    // The button row comes with the column's 2 points and its own 6 points above it.
    EXPECT_EQ(withButton.height - plain.height, 2 + 6 + buttonHeight);

    // Two buttons fit in the popover's width.
    Size critical = heightOf({true, "Couldn\u2019t keep your Mac awake",
                              "Something went wrong. Restart Quorvel, or see the log for details.",
                              Action::openSettings});
    EXPECT_EQ(critical.width, 296);
    auto view = host([] {
        return CalloutView{
            {true, "Couldn\u2019t keep your Mac awake", "Text", Action::openSettings}, false, {}, {}, {}}
            .body()
            .frame(296, std::nullopt);
    });
    for (const auto& element : view->accessibilityElements()) {
        if (element.role == AccessibilityRole::button) {
            EXPECT_LE(element.frame.maxX(), 296 - 12) << element.label;
        }
    }

    std::string longText;
    for (int i = 0; i < 12; ++i)
        longText += "macOS didn\u2019t register the movement. ";
    Size tall = heightOf({false, "Movement couldn\u2019t be confirmed", longText, std::nullopt});
    EXPECT_EQ(tall.width, 296);
    EXPECT_GT(tall.height, plain.height + 60);
}

// Every callout at the popover's width (320 points less 12 on each side) keeps its geometry: the box as
// wide as offered, the 16-point icon 10 points in, the column 8 points after it with its texts wrapping
// only at the column's width, and the buttons inside the trailing padding. Two regular buttons too wide
// for the column ("Open System Settings" and "Show Log") take the small size; every other row keeps the
// regular one.
TEST_F(CalloutsAndNotices, EveryCalloutKeepsItsGeometryAtThePopoversWidth) {
    constexpr double width = 296;
    // What the padding (10 and 12), the icon and the row's two gaps (the spacer after the column
    // takes one) leave the column.
    constexpr double column = width - 10 - 16 - 8 - 8 - 12;
    const std::string failed = "Couldn\u2019t keep your Mac awake";
    const std::string failedText = "Something went wrong. Restart Quorvel, or see the log for details.";
    const std::string unconfirmed = "Movement couldn\u2019t be confirmed";
    struct Case {
        const char* name;
        Presentation::Callout callout;
        bool checking;
        ControlSize buttons;
    };
    const std::vector<Case> cases{
        {"critical, open settings",
         {true, failed, failedText, Action::openSettings},
         false,
         ControlSize::small},
        // The buttons alone set the column's width: the title still has the whole column.
        {"critical, open settings, short text",
         {true, failed, "Text", Action::openSettings},
         false,
         ControlSize::small},
        {"critical, restart", {true, failed, failedText, std::nullopt}, false, ControlSize::regular},
        {"critical, restart while checking",
         {true, failed, failedText, Action::checkAgain},
         true,
         ControlSize::regular},
        {"caution, open settings",
         {false, unconfirmed, accessText, Action::openSettings},
         false,
         ControlSize::regular},
        {"caution, checking",
         {false, unconfirmed, "macOS didn\u2019t register the movement.", Action::checkAgain},
         true,
         ControlSize::regular},
        {"caution, no action", {false, unconfirmed, accessText, std::nullopt}, false, ControlSize::regular},
    };
    const Font body = Font::style(TextStyle::body);
    auto heightInColumn = [&](const std::string& text, Font font) {
        return host([=] { return Text(text).font(font).frame(column, std::nullopt); })->fittingSize().height;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In a centred column of the popover's width, as the popover holds it.
        auto view = host([&] {
            return VStack(HorizontalAlignment::center, 0,
                          {CalloutView{c.callout, c.checking, [] {}, [] {}, {}}.body()})
                .frame(width, std::nullopt);
        });
        const auto elements = view->accessibilityElements();
        ASSERT_GE(elements.size(), 3u);
        // Nothing overflows: an overflowing box would be centred on the offer and stick out of it.
        EXPECT_EQ(elements[0].frame.x, 0);
        EXPECT_EQ(elements[0].frame.width, width);
        const Rect title = elements[1].frame, text = elements[2].frame;
        EXPECT_EQ(title.x, 10 + 16 + 8);
        EXPECT_EQ(title.y, 10);
        EXPECT_EQ(text.x, title.x);
        EXPECT_LE(title.width, column);
        EXPECT_LE(text.width, column);
        EXPECT_EQ(title.height, heightInColumn(c.callout.title, body.weighted(FontWeight::semibold)));
        EXPECT_EQ(text.height, heightInColumn(c.callout.text, body));

        double previousEnd = title.x - 8;
        for (auto element = elements.begin() + 3; element != elements.end(); ++element) {
            SCOPED_TRACE(element->label);
            EXPECT_EQ(element->frame.x, previousEnd + 8);
            EXPECT_LE(element->frame.maxX(), width - 12);
            EXPECT_EQ(element->frame.height, ControlMetrics::of(c.buttons).height);
            previousEnd = element->frame.maxX();
        }

        // The icon's ink fills its 16 points, 10 points in: what differs from the fill left of the
        // column, clear of the border, between the title's top and the icon's bottom.
        Image image = view->render(Color::hex(0xECECEC));
        const Color fill =
            (c.callout.critical ? Theme::criticalFill : Theme::cautionFill).resolve(false, false);
        int first = int(title.x * 2), last = -1;
        for (int y = 10 * 2; y < 28 * 2; ++y) {
            for (int x = 2 * 2; x < int(title.x * 2); ++x) {
                if (!sameColor(image.pixel(x, y), fill, 40 / 255.0)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        EXPECT_GE(first, 10 * 2);
        EXPECT_LT(last, (10 + 16) * 2);
        EXPECT_GE(last - first + 1, 14 * 2);
    }
}

// The buttons take the bordered style's regular size, whose 13-point labels match the callout's
// text; measured by the ink of the labels at 2 pixels per point.
TEST_F(CalloutsAndNotices, CalloutButtonLabelsAreDrawnAtTheRegularSize) {
    struct Case {
        std::string label;
        int inkPixels;
    };
    const std::vector<Case> cases{{"Restart", 86}, {"Show Log", 118}};
    for (bool dark : {false, true}) {
        auto view = host(
            [] {
                return CalloutView{{true, "Couldn\u2019t keep your Mac awake", "Text", std::nullopt},
                                   false,
                                   [] {},
                                   [] {},
                                   {}}
                    .body()
                    .frame(296, std::nullopt);
            },
            dark);
        Image image = view->render(dark ? Color::hex(0x323232) : Color::hex(0xECECEC));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label + (dark ? " dark" : " light"));
            std::optional<Rect> frame;
            for (const auto& element : view->accessibilityElements())
                if (element.label == c.label && element.role == AccessibilityRole::button)
                    frame = element.frame;
            ASSERT_TRUE(frame);
            // Clear of the bezel's edge, where only the face and the label's ink are.
            const int left = int(frame->x * 2) + 4, right = int(frame->maxX() * 2) - 4;
            const int top = int(frame->y * 2) + 4, bottom = int(frame->maxY() * 2) - 4;
            const Color face = image.pixel(left, (top + bottom) / 2);
            int first = right, last = left - 1;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    if (!sameColor(image.pixel(x, y), face, 30 / 255.0)) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                }
            }
            EXPECT_NEAR(last - first + 1, c.inkPixels, 3);
        }
    }
}

TEST_F(CalloutsAndNotices, CalloutColoursFollowSeverityAndAppearance) {
    struct Case {
        bool critical;
        bool dark;
        const ThemeColor& fill;
    };
    const std::vector<Case> cases{{true, false, Theme::criticalFill},
                                  {true, true, Theme::criticalFill},
                                  {false, false, Theme::cautionFill},
                                  {false, true, Theme::cautionFill}};
    for (const auto& c : cases) {
        auto view = host(
            [&] {
                return CalloutView{{c.critical, "Title", "Text", std::nullopt}, false, {}, {}, {}}
                    .body()
                    .frame(296, std::nullopt);
            },
            c.dark);
        Image image = view->render(c.dark ? Color::hex(0x323232) : Color::hex(0xECECEC));
        Size size = image.size();
        // Inside the box, clear of text and edge.
        Color inside = image.pixel(int((size.width - 20) * 2), int((size.height - 6) * 2));
        EXPECT_TRUE(sameColor(inside, c.fill.resolve(c.dark, false))) << c.critical << c.dark;
        // The icon's stroke in the accent colour: the middle of the alert's vertical bar.
        bool accentFound = false;
        Color accent = (c.critical ? Theme::critical : Theme::caution).resolve(c.dark, false);
        for (int x = 20 * 2; x < 36 * 2 && !accentFound; ++x)
            for (int y = 11 * 2; y < 27 * 2 && !accentFound; ++y)
                accentFound = sameColor(image.pixel(x, y), accent, 2 / 255.0);
        EXPECT_TRUE(accentFound) << c.critical << c.dark;
    }
}

TEST_F(CalloutsAndNotices, CalloutAndNoticeSpeakWhenTheyComeIntoViewOnly) {
    bool shown = true;
    std::string title = "Movement couldn\u2019t be confirmed";
    std::string noticeText = "Quorvel could not save its settings; see the log.";
    auto view = host([&] {
        if (!shown)
            return View();
        return VStack(
            HorizontalAlignment::center, 8,
            {CalloutView{{false, title, accessText, Action::checkAgain}, false, {}, {}, recorder()}.body(),
             NoticeView{noticeText, "Dismiss the notice", {}, std::make_shared<HoverState>(), recorder()}
                 .body()});
    });
    EXPECT_EQ(spoken, (std::vector<std::string>{title, noticeText}));
    // A change while it stays on screen is not spoken again.
    title = "Couldn\u2019t keep your Mac awake";
    view->rebuildNow();
    EXPECT_EQ(spoken.size(), 2u);
    shown = false;
    view->rebuildNow();
    shown = true;
    view->rebuildNow();
    EXPECT_EQ(spoken, (std::vector<std::string>{"Movement couldn\u2019t be confirmed", noticeText, title,
                                                noticeText}));
}

TEST_F(CalloutsAndNotices, NoticeHeightFollowsItsTextAndItsCloseButtonReachesIntoThePadding) {
    int dismissals = 0;
    std::string text = "Couldn\u2019t open the page.";
    auto view = host([&] {
        return NoticeView{
            text, "Dismiss the notice", [&] { ++dismissals; }, std::make_shared<HoverState>(), {}}
            .body()
            .frame(296, std::nullopt);
    });
    double line =
        host([] { return Text("Quorvel").font(Font::style(TextStyle::subheadline)); })->fittingSize().height;
    Size oneLine = view->fittingSize();
    EXPECT_EQ(oneLine, (Size{296, std::max(line, 20.0) + 20}));
    Rect close;
    for (const auto& element : view->accessibilityElements())
        if (element.label == "Dismiss the notice")
            close = element.frame;
    EXPECT_EQ(close, (Rect{296 - 10 - 24 + 4, 10 - 4, 24, 24}));
    EXPECT_TRUE(view->press("Dismiss the notice"));
    EXPECT_EQ(dismissals, 1);

    // Several lines: taller, never wider, the whole text kept.
    text = "The administrator rule was not removed: the helper answered with an error that is long enough "
           "to need three lines in the popover.";
    view->rebuildNow();
    Size several = view->fittingSize();
    EXPECT_EQ(several.width, 296);
    EXPECT_GT(several.height, 2 * line + 20);
    std::vector<std::string> labels;
    for (const auto& element : view->accessibilityElements())
        labels.push_back(element.label);
    EXPECT_EQ(labels.front(), text);
}

} // namespace
