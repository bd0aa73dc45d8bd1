/*
 * Checks three small first-run pictures two ways: by rendering them in light and dark appearance
 * and sampling pixels, and by hosting them to read the accessibility elements VoiceOver would see.
 * Point positions go through at(), which scales them to pixel indices. The hand-written scan loops
 * give their bounds as point values times 2. Each test makes its own virtual run loop, and
 * elementsOf hosts its root on a fresh loop, so no case shares state with another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Quorvel/UI/AccessibilityPicture.hpp"
#include "Quorvel/UI/MenuBarPicture.hpp"
#include "Quorvel/UI/StepNumber.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"
#include "Tests/Quorvel/UI/BundleResources.hpp"
#include "Tests/Quorvel/UI/PaneName.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "ViewKit/Views/Element.hpp"

namespace {

using namespace quorvel;
using namespace viewkit;

// Compares only red, green and blue, each within the tolerance, so alpha is never checked; `what`
// names the failing sample in the message.
void expectNear(const Color& actual, const Color& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << what;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << what;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what;
}

// Turns a point position into pixel indices by multiplying by the image's scale and truncating
// toward zero, so fractional points such as 173.5 land on a whole pixel.
Color at(const Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

// Hosts the root with the default test environment and calls rebuildNow so the tree is built
// before its elements are read; the host and loop are dropped on return and only the copied
// elements remain.
std::vector<AccessibilityElement> elementsOf(std::function<View()> root) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    HostingView host(loop, std::move(root), uitest::environment());
    host.rebuildNow();
    return host.accessibilityElements();
}

// The badge for step 2 must be 18 by 18 points in both appearances, with a disc colour that
// differs between light and dark, and must expose no accessibility element at all.
TEST(StepNumber, IsAJadeDiscWithItsNumberThatVoiceOverSkips) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    for (bool dark : {false, true}) {
        Image badge = uitest::render(
            loop, [] { return StepNumber{2}.body(); }, dark);
        ASSERT_EQ(badge.size(), (Size{18, 18}));
        // Left of the digit, inside the disc.
        expectNear(at(badge, 4, 9), dark ? Color::hex(0x3DD087) : Color::hex(0x07875E), 0.01, "disc");
        // The digit is drawn in the colour on jade.
        bool digit = false;
        // Scans a block of pixels over the middle of the badge for any single digit pixel: in dark
        // the digit shows as low green, in light as high green, and one hit is enough.
        for (int x = 14; x < 22; ++x)
            for (int y = 10; y < 26; ++y)
                digit = digit || (dark ? badge.pixel(x, y).green < 0.3 : badge.pixel(x, y).green > 0.9);
        EXPECT_TRUE(digit) << dark;
    }
    // An empty element list is how the test checks that VoiceOver skips the badge.
    EXPECT_TRUE(elementsOf([] { return StepNumber{2}.body(); }).empty());
}

TEST(AccessibilityPicture, ShowsThePaneByItsCurrentNameAndExplainsOnlyUnderTheOldOne) {
    struct Case {
        std::string pane;
        bool explanation;
    };
    // The old pane name expects the explanation in the text; the renamed pane expects it absent.
    const std::vector<Case> cases{{"Accessibility", true}, {"Privacy & Security Control", false}};
    for (const auto& c : cases) {
        PaneName name(c.pane);
        const std::string text = textContent(AccessibilityPicture().body());
        // rfind starting at position 0 can only match at the start, so this is a prefix test: the
        // text opens with the pane name followed by a space.
        EXPECT_EQ(text.rfind(c.pane + " ", 0), 0u) << text;
        EXPECT_EQ(text.find(AccessibilityPicture::explanation) != std::string::npos, c.explanation) << text;
        EXPECT_NE(text.find("Quorvel"), std::string::npos);
        // One element whose label names "Accessibility" whatever the pane is called.
        auto elements = elementsOf([] { return AccessibilityPicture().body(); });
        ASSERT_EQ(elements.size(), 1u) << c.pane;
        EXPECT_EQ(elements.front().label,
                  "System Settings, Accessibility: the list of apps allowed to control your computer, with "
                  "Quorvel and its switch.");
    }
}

TEST(AccessibilityPicture, PanelIsNearWhiteInLightAndNearBlackInDark) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    for (bool dark : {false, true}) {
        Image picture = uitest::render(
            loop, [] { return AccessibilityPicture().body().frame(380, std::nullopt); }, dark);
        // Inside the top padding, clear of the edge line and the header.
        expectNear(at(picture, 200, 4), Color::white(dark ? 0.11 : 0.98), 1.0 / 255, dark ? "dark" : "light");
    }
}

TEST(MenuBarPicture, KeepsItsSizeGradientAndBlackInkInEveryAppearance) {
    auto loop = std::make_shared<dispatch::VirtualRunLoop>();
    for (bool dark : {false, true}) {
        Image picture = uitest::render(
            loop, [] { return MenuBarPicture{resources}.body(); }, dark);
        ASSERT_EQ(picture.size(), (Size{176, 30})) << dark;
        // The wash runs from blue at the leading edge to pink at the trailing one.
        expectNear(at(picture, 2, 15), Color{0.80, 0.85, 0.96, 1}, 0.015, "leading");
        // The trailing sample at 173.5 points sits just inside the 176-point width checked above.
        expectNear(at(picture, 173.5, 15), Color{0.93, 0.85, 0.86, 1}, 0.015, "trailing");
        // The clock at the trailing end is drawn in black ink, in dark appearance too.
        double darkest = 1;
        // Takes the minimum green over points 120–170 across and 8–22 down, with bounds doubled
        // into pixels; it must fall below 0.3 in both appearances, so the ink stays dark on dark
        // backgrounds.
        for (int x = 120 * 2; x < 170 * 2; ++x)
            for (int y = 8 * 2; y < 22 * 2; ++y)
                darkest = std::min(darkest, picture.pixel(x, y).green);
        EXPECT_LT(darkest, 0.3) << dark;
        // The status icon is there: black template pixels in its 16-point square.
        double icon = 1;
        // Same minimum-green test over points 10–32 by 7–23, the area expected to hold the status
        // icon.
        for (int x = 10 * 2; x < 32 * 2; ++x)
            for (int y = 7 * 2; y < 23 * 2; ++y)
                icon = std::min(icon, picture.pixel(x, y).green);
        EXPECT_LT(icon, 0.3) << dark;
    }
    // The picture must expose exactly one element, whose label is fixed.
    auto elements = elementsOf([] { return MenuBarPicture{resources}.body(); });
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements.front().label, "The right end of the menu bar with the Quorvel icon.");
}

} // namespace
