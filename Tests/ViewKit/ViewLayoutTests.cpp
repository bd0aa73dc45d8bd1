#include <cmath>

#include <gtest/gtest.h>

#include "Tests/ViewKit/ViewTestSupport.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace viewkit {
namespace {

using viewtest::box;

// Fills the window from its top-leading corner, so expected frames read from the origin.
View filling(View view) {
    return view.frame(FrameLimits{.maxWidth = infinity, .maxHeight = infinity}, Alignment::topLeading);
}

View flexible(const std::string& label) {
    return ShapeView(Rectangle(), Color::hex(0x884422)).accessibilityLabel(label);
}

std::map<std::string, Rect> layOut(const std::function<View()>& build, Size size) {
    dispatch::VirtualRunLoop loop;
    auto runLoop = std::shared_ptr<dispatch::RunLoop>(&loop, [](dispatch::RunLoop*) {});
    HostingView host(
        runLoop, [&] { return filling(build()); }, viewtest::environment());
    host.setFrameSize(size);
    return viewtest::framesByLabel(host);
}

TEST(ViewLayout, PlacesViewsAsStacksFramesPaddingAndOverlaysSay) {
    struct Case {
        const char* name;
        std::function<View()> view;
        Size size;
        std::map<std::string, Rect> expected;
    };
    const Case cases[] = {
        {"stack spacing, top alignment",
         [] {
             return HStack(VerticalAlignment::top, 10.0, {box(20, 10, "a"), box(30, 20, "b")});
         },
         {100, 40},
         {{"a", {0, 0, 20, 10}}, {"b", {30, 0, 30, 20}}}},
        {"bottom alignment",
         [] {
             return HStack(VerticalAlignment::bottom, 10.0, {box(20, 10, "a"), box(30, 20, "b")});
         },
         {100, 40},
         {{"a", {0, 10, 20, 10}}, {"b", {30, 0, 30, 20}}}},
        {"vertical stack, trailing alignment",
         [] {
             return VStack(HorizontalAlignment::trailing, 4, {box(20, 10, "a"), box(30, 20, "b")});
         },
         {100, 40},
         {{"a", {10, 0, 20, 10}}, {"b", {0, 14, 30, 20}}}},
        {"empty views take neither space nor spacing",
         [] {
             return HStack(VerticalAlignment::top, 10.0, {box(20, 10, "a"), View(), box(30, 10, "b")});
         },
         {100, 40},
         {{"a", {0, 0, 20, 10}}, {"b", {30, 0, 30, 10}}}},
        {"flexible views share what fixed ones leave",
         [] {
             return HStack(VerticalAlignment::top, 0.0, {flexible("a"), box(30, 10, "b"), flexible("c")});
         },
         {100, 10},
         {{"a", {0, 0, 35, 10}}, {"b", {35, 0, 30, 10}}, {"c", {65, 0, 35, 10}}}},
        // The less flexible view is served first: it takes its even share, the other the rest.
        {"least flexible first",
         [] {
             return HStack(
                 VerticalAlignment::top, 0.0,
                 {flexible("a"),
                  flexible("b").frame(FrameLimits{.minWidth = 20, .maxWidth = 80}).accessibilityLabel("b")});
         },
         {100, 10},
         {{"a", {0, 0, 50, 10}}, {"b", {50, 0, 50, 10}}}},
        // A higher priority is served first and leaves the others only their minimum.
        {"layout priority first",
         [] {
             return HStack(
                 VerticalAlignment::top, 0.0,
                 {flexible("a").layoutPriority(1),
                  flexible("b").frame(FrameLimits{.minWidth = 20, .maxWidth = 80}).accessibilityLabel("b")});
         },
         {100, 10},
         {{"a", {0, 0, 80, 10}}, {"b", {80, 0, 20, 10}}}},
        // Two views that take any width: the larger minimum is served first, so both fit.
        {"equally flexible, larger minimum first",
         [] {
             return HStack(VerticalAlignment::top, 0.0,
                           {box(20, 10, "a").frame(FrameLimits{.maxWidth = infinity}),
                            box(60, 10, "b").frame(FrameLimits{.maxWidth = infinity})});
         },
         {100, 10},
         {{"a", {10, 0, 20, 10}}, {"b", {40, 0, 60, 10}}}},
        {"a spacer takes the rest",
         [] {
             return HStack(VerticalAlignment::top, 0.0, {box(20, 10, "a"), Spacer(), box(30, 10, "b")});
         },
         {100, 10},
         {{"a", {0, 0, 20, 10}}, {"b", {70, 0, 30, 10}}}},
        // Spacers keep their minimum even when the row then overflows (8 points by default); the
        // overflowing row is centred in the window.
        {"default spacer minimum",
         [] {
             return HStack(VerticalAlignment::top, 0.0, {box(46, 10, "a"), Spacer(), box(50, 10, "b")});
         },
         {100, 10},
         {{"a", {-2, 0, 46, 10}}, {"b", {52, 0, 50, 10}}}},
        // A rigid view wider than its share makes the stack overflow (centred in the window): the
        // others keep their widths and the spacing stays.
        {"a rigid view wider than offered overflows",
         [] {
             return HStack(VerticalAlignment::top, 8.0,
                           {box(16, 10, "a"), box(120, 10, "b"), box(30, 10, "c")});
         },
         {100, 10},
         {{"a", {-41, 0, 16, 10}}, {"b", {-17, 0, 120, 10}}, {"c", {111, 0, 30, 10}}}},
        {"spacer minimum length",
         [] {
             return HStack(VerticalAlignment::top, 0.0, {box(40, 10, "a"), Spacer(20), box(50, 10, "b")});
         },
         {100, 10},
         {{"a", {-5, 0, 40, 10}}, {"b", {55, 0, 50, 10}}}},
        {"padding per edge",
         [] {
             return HStack(VerticalAlignment::top, 0.0,
                           {box(20, 20, "a").padding(EdgeInsets{5, 10, 0, -4}), box(10, 10, "b")});
         },
         {100, 40},
         {{"a", {10, 5, 20, 20}}, {"b", {26, 0, 10, 10}}}},
        // Negative padding: the view takes 20 × 20 of the row and reaches 4 points beyond it.
        {"negative padding",
         [] {
             return HStack(VerticalAlignment::top, 0.0,
                           {box(24, 24, "a").padding(EdgeInsets{-4, 0, 0, -4}), box(10, 10, "b")});
         },
         {100, 40},
         {{"a", {0, -4, 24, 24}}, {"b", {20, 0, 10, 10}}}},
        // Lengths that are no numbers or negative count as nothing.
        {"bad lengths",
         [] {
             return HStack(
                 VerticalAlignment::top, std::nan(""),
                 {box(20, 10, "a").frame(-10, std::nan("")), box(10, 10, "b").padding(std::nan(""))});
         },
         {100, 10},
         {{"a", {-10, 0, 20, 10}}, {"b", {0, 0, 10, 10}}}},
        {"fixed frame aligns its content",
         [] { return box(10, 10, "a").frame(50, 30, Alignment::bottomTrailing); },
         {100, 40},
         {{"a", {40, 20, 10, 10}}}},
        {"minimum width",
         [] {
             return HStack(
                 VerticalAlignment::top, 0.0,
                 {box(10, 10, "a").frame(FrameLimits{.minWidth = 40}, Alignment::leading), box(10, 10, "b")});
         },
         {100, 10},
         {{"a", {0, 0, 10, 10}}, {"b", {40, 0, 10, 10}}}},
        {"infinite maximum width takes the offer",
         [] {
             return HStack(VerticalAlignment::top, 0.0,
                           {box(10, 10, "a").frame(FrameLimits{.maxWidth = infinity}, Alignment::trailing),
                            box(10, 10, "b")});
         },
         {100, 10},
         {{"a", {80, 0, 10, 10}}, {"b", {90, 0, 10, 10}}}},
        {"maximum width limits a flexible view",
         [] { return flexible("a").frame(FrameLimits{.maxWidth = 30}); },
         {100, 10},
         {{"a", {0, 0, 30, 10}}}},
        {"overlay anchored at the bottom trailing corner, then offset",
         [] {
             return box(100, 50, "base").overlay(box(10, 10, "o").offset(5, 30), Alignment::bottomTrailing);
         },
         {200, 100},
         {{"base", {0, 0, 100, 50}}, {"o", {95, 70, 10, 10}}}},
        {"background sized to the view",
         [] { return box(40, 20, "a").padding(5).background(flexible("bg"), Alignment::center); },
         {100, 40},
         {{"a", {5, 5, 40, 20}}, {"bg", {0, 0, 50, 30}}}},
        {"transparent views keep their place",
         [] {
             return VStack(HorizontalAlignment::leading, 0, {box(10, 10, "a").opacity(0), box(10, 10, "b")});
         },
         {100, 40},
         {{"a", {0, 0, 10, 10}}, {"b", {0, 10, 10, 10}}}},
        {"z-stack alignment",
         [] {
             return ZStack(Alignment::bottomTrailing, {box(40, 30, "a"), box(10, 10, "b")});
         },
         {100, 40},
         {{"a", {0, 0, 40, 30}}, {"b", {30, 20, 10, 10}}}},
        {"scale keeps the layout and draws about the anchor",
         [] {
             return VStack(HorizontalAlignment::leading, 0,
                           {box(20, 20, "a").scaleEffect(0.5, UnitPoint::topLeading), box(10, 10, "b")});
         },
         {100, 40},
         {{"a", {0, 0, 10, 10}}, {"b", {0, 20, 10, 10}}}},
    };
    for (const auto& c : cases) {
        auto frames = layOut(c.view, c.size);
        for (const auto& [label, expected] : c.expected) {
            ASSERT_TRUE(frames.count(label)) << c.name << ": " << label;
            const Rect& actual = frames[label];
            EXPECT_EQ(actual, expected) << c.name << ": " << label << " at " << actual.x << "," << actual.y
                                        << " " << actual.width << "×" << actual.height;
        }
    }
}

// A column whose width a rigid row sets is as rigid as the fixed icon beside it, yet what it is offered
// still lays out its text. Rigid views are served in the stack's order, so the column is offered all
// that the icon and the spacing leave: its title keeps one line, whether the row fits or makes the stack
// overflow, and the icon keeps its width and its 8 points.
TEST(ViewLayout, ARigidViewIsOfferedWhatItsRigidSiblingsLeaveIt) {
    const std::string title = "Couldn\u2019t keep your Mac awake";
    auto row = [&](double rowWidth) {
        return HStack(VerticalAlignment::top, 8.0,
                      {box(16, 16, "icon"),
                       VStack(HorizontalAlignment::leading, 2,
                              {Text(title).accessibilityLabel("title"), box(rowWidth, 20, "row")})});
    };
    const Rect line = layOut([&] { return Text(title).accessibilityLabel("title"); }, {400, 100}).at("title");
    // Room for the icon, its spacing and the title on one line; an even share of it is not.
    const double window = line.width + 16 + 8 + 10;
    for (double rowWidth : {line.width + 5, line.width + 40}) {
        SCOPED_TRACE(rowWidth);
        auto frames = layOut([&] { return row(rowWidth); }, {window, 100});
        const Rect icon = frames.at("icon"), text = frames.at("title"), bar = frames.at("row");
        EXPECT_EQ(icon.width, 16);
        EXPECT_EQ(text.x, icon.maxX() + 8);
        EXPECT_EQ(text.width, line.width);
        EXPECT_EQ(text.height, line.height);
        EXPECT_EQ(bar.x, text.x);
        EXPECT_EQ(bar.width, rowWidth);
        // The stack is as wide as its views and gaps, past the window when the row is too wide.
        EXPECT_EQ(bar.maxX() - icon.x, 16 + 8 + rowWidth);
    }
}

// The platform's view that fits: the first option whose ideal size fits the offer along the axes it
// checks, else the last; only the option chosen is there to be seen.
TEST(ViewLayout, ViewThatFitsChoosesTheFirstOptionWhoseIdealSizeFits) {
    const std::string sentence = "A sentence that could wrap to fit but whose ideal width is far too wide.";
    auto options = [&] {
        return std::vector<View>{box(80, 20, "wide"), box(40, 20, "narrow"), box(60, 5, "flat")};
    };
    struct Case {
        const char* name;
        std::function<View()> view;
        Size size;
        const char* chosen;
    };
    const Case cases[] = {
        {"the first fits", [&] { return ViewThatFits(Axis::horizontal, options()); }, {100, 40}, "wide"},
        {"the second fits", [&] { return ViewThatFits(Axis::horizontal, options()); }, {50, 40}, "narrow"},
        {"none fits: the last", [&] { return ViewThatFits(Axis::horizontal, options()); }, {30, 40}, "flat"},
        {"an axis not checked is not compared",
         [&] { return ViewThatFits(Axis::vertical, options()); },
         {30, 40},
         "wide"},
        {"both axes", [&] { return ViewThatFits(options()); }, {50, 10}, "flat"},
        {"ideal sizes count, not what wrapping could make fit",
         [&] {
             return ViewThatFits(Axis::horizontal,
                                 {Text(sentence).accessibilityLabel("text"), box(10, 10, "box")});
         },
         {100, 40},
         "box"},
        {"an unspecified offer takes the first",
         [&] { return ViewThatFits(options()).fixedSize(); },
         {10, 10},
         "wide"},
    };
    for (const auto& c : cases) {
        auto frames = layOut(c.view, c.size);
        std::vector<std::string> shown;
        for (const auto& [label, frame] : frames)
            shown.push_back(label);
        EXPECT_EQ(shown, std::vector<std::string>{c.chosen}) << c.name;
    }
}

TEST(ViewLayout, WrappingTextGrowsTallerNeverWider) {
    const std::string sentence = "Screen stays awake, you don’t go idle, and nothing is ever cut short.";
    struct Case {
        std::optional<double> width;
        bool wraps;
    };
    auto measure = [&](std::function<View()> build) {
        dispatch::VirtualRunLoop loop;
        auto runLoop = std::shared_ptr<dispatch::RunLoop>(&loop, [](dispatch::RunLoop*) {});
        HostingView host(runLoop, build, viewtest::environment(2));
        return viewtest::framesByLabel(host).at("t");
    };
    Rect line = measure([&] { return Text(sentence).accessibilityLabel("t"); });
    ASSERT_GT(line.width, 200);
    for (double width : {60.0, 120.0, 200.0, line.width + 10}) {
        Rect wrapped =
            measure([&] { return Text(sentence).accessibilityLabel("t").frame(width, std::nullopt); });
        EXPECT_LE(wrapped.width, width) << width;
        if (width < line.width)
            EXPECT_GT(wrapped.height, line.height * 1.5) << width;
        else
            EXPECT_EQ(wrapped.height, line.height) << width;
    }
    // A narrower column makes the text taller, every line kept.
    Rect narrow = measure([&] { return Text(sentence).accessibilityLabel("t").frame(60, std::nullopt); });
    Rect wide = measure([&] { return Text(sentence).accessibilityLabel("t").frame(120, std::nullopt); });
    EXPECT_GT(narrow.height, wide.height);
    // Fixed size keeps the one line whatever the column.
    Rect fixed =
        measure([&] { return Text(sentence).fixedSize().accessibilityLabel("t").frame(60, std::nullopt); });
    EXPECT_EQ(fixed.width, line.width);
    EXPECT_EQ(fixed.height, line.height);
}

} // namespace
} // namespace viewkit
