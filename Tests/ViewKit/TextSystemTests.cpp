#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Tests/Support/Patience.hpp"
#include "Tests/Support/TemporaryFolder.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"

namespace viewkit {
namespace {

/// One text system for the whole program: loading the fonts is the slow part.
TextSystem& texts() {
    static std::shared_ptr<TextSystem> shared = TextSystem::make(QUORVEL_FONTS_CONF);
    return *shared;
}

const std::string paragraph =
    "Quorvel keeps your Mac awake while you are away and lets it sleep when you come back. "
    "It moves nothing you can see.";

TEST(TextSystem, LoadsOnlyAReadableFontConfiguration) {
    testsupport::TemporaryFolder folder;
    EXPECT_EQ(TextSystem::make(folder.path / "missing.conf"), nullptr);
    EXPECT_EQ(TextSystem::make(folder.path), nullptr);
    ASSERT_NE(TextSystem::make(QUORVEL_FONTS_CONF), nullptr);
}

/// When set, fontconfig's sorting (which Pango runs on threads of its own) takes a while first, as it
/// does on a busy machine.
std::atomic<bool> slowSorting = false;

/// When set, fontconfig's sorting never ends: its thread holds the font map for good.
std::atomic<bool> stuckSorting = false;
std::atomic<int> stuckSorts = 0;

} // namespace
} // namespace viewkit

// Stands in for fontconfig's own, which Pango calls from its sorting threads.
extern "C" FcFontSet* FcFontSetSort(FcConfig* config, FcFontSet** sets, int nsets, FcPattern* pattern,
                                    FcBool trim, FcCharSet** csp, FcResult* result) {
    using Sort = FcFontSet* (*)(FcConfig*, FcFontSet**, int, FcPattern*, FcBool, FcCharSet**, FcResult*);
    static const auto real = reinterpret_cast<Sort>(::dlsym(RTLD_NEXT, "FcFontSetSort"));
    if (viewkit::slowSorting)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (viewkit::stuckSorting) {
        ++viewkit::stuckSorts;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return real(config, sets, nsets, pattern, trim, csp, result);
}

namespace viewkit {
namespace {

// Every new font request sets Pango matching and sorting on threads of its own. A process that ends
// as soon as its text is gone must leave nothing of them behind: in a sanitizer build the leak check at
// exit fails the child otherwise.
TEST(TextSystemDeathTest, AProcessMayEndTheMomentItsTextIsGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto system = TextSystem::make(QUORVEL_FONTS_CONF);
            auto kept = system->layout(TextSpec::plain("Away for now", Font::system(13)));
            // A layout may outlive its text system and is still drawn in its fonts.
            system.reset();
            Image image = Image::make({200, 50}, 1);
            Painter(image).drawText(*kept, {0, 0}, Color{0, 0, 0, 1});
            kept.reset();

            slowSorting = true;
            system = TextSystem::make(QUORVEL_FONTS_CONF);
            system->layout(TextSpec::plain("Away for now", Font::system(20)));
            system.reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Whoever else holds the font map, the last owner of the fonts waits for it a bounded time only: a
// process whose text is gone still ends.
TEST(TextSystemDeathTest, AFontMapHolderThatNeverLetsGoDoesNotHoldUpTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stuckSorting = true;
            auto system = TextSystem::make(QUORVEL_FONTS_CONF);
            system->layout(TextSpec::plain("Away for now", Font::system(17)));
            if (!testsupport::eventually([] { return stuckSorts > 0; })) {
                std::fputs("Pango never began sorting fonts.\n", stderr);
                std::_Exit(2);
            }
            const auto start = std::chrono::steady_clock::now();
            system.reset();
            const auto waited = std::chrono::steady_clock::now() - start;
            // Two seconds of waiting, and a generous margin for a busy machine. The map stays with its
            // stuck holder, as the wait allows, so the leak check at exit is skipped.
            const bool bounded = waited >= std::chrono::milliseconds(1900) && waited < testsupport::patience;
            std::_Exit(bounded ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TextSystem, WrappingToAWidthGrowsTheHeightAndNeverWidensPastIt) {
    const auto oneLine = texts().layout(TextSpec::plain(paragraph, Font::style(TextStyle::body)));
    ASSERT_EQ(oneLine->lineCount(), 1);
    const double lineHeight = oneLine->size().height;
    EXPECT_GT(lineHeight, 13);
    EXPECT_LT(lineHeight, 20);
    EXPECT_GT(oneLine->firstBaseline(), 0.7 * 13);
    EXPECT_LT(oneLine->firstBaseline(), lineHeight);

    int previousLines = 1;
    for (double width : {400.0, 200.0, 120.0, 60.0, 20.0}) {
        auto wrapped = texts().layout(TextSpec::plain(paragraph, Font::style(TextStyle::body), width));
        SCOPED_TRACE("width " + std::to_string(width));
        EXPECT_LE(wrapped->size().width, width);
        EXPECT_GT(wrapped->lineCount(), previousLines);
        EXPECT_NEAR(wrapped->size().height, wrapped->lineCount() * lineHeight, 0.5);
        EXPECT_NEAR(wrapped->firstBaseline(), oneLine->firstBaseline(), 1e-9);
        previousLines = wrapped->lineCount();
    }
    // A word longer than the width is broken rather than sticking out.
    auto word = texts().layout(TextSpec::plain("Supercalifragilisticexpialidocious", Font::system(13), 50));
    EXPECT_LE(word->size().width, 50);
    EXPECT_GE(word->lineCount(), 3);
    // Paragraphs keep their own lines without a width.
    EXPECT_EQ(texts().layout(TextSpec::plain("one\ntwo\nthree"))->lineCount(), 3);
}

TEST(TextSystem, TabularDigitsAreOfOneWidth) {
    struct Case {
        Font font;
        double tolerance;
    };
    // Inter's tabular 4 is a hair narrower in its bolder weights.
    const Case cases[] = {{Font::system(20, FontWeight::semibold).withMonospacedDigits(), 0.25},
                          {Font::system(13).withMonospacedDigits(), 0.05},
                          {Font::system(13, FontWeight::bold).withMonospacedDigits(), 0.25}};
    for (const auto& c : cases) {
        double first = texts().measure(TextSpec::plain("12:48", c.font)).width;
        double second = texts().measure(TextSpec::plain("11:11", c.font)).width;
        EXPECT_NEAR(first, second, c.tolerance) << c.font.size;
        // Proportional digits differ plainly: the feature is what evens them.
        Font proportional = c.font;
        proportional.monospacedDigits = false;
        EXPECT_GT(texts().measure(TextSpec::plain("12:48", proportional)).width -
                      texts().measure(TextSpec::plain("11:11", proportional)).width,
                  0.1 * c.font.size);
    }
}

TEST(TextSystem, WeightsSizesAndFallbackGlyphs) {
    double previous = 0;
    for (FontWeight weight :
         {FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold}) {
        double width = texts().measure(TextSpec::plain("Keep awake", Font::system(13, weight))).width;
        EXPECT_GT(width, previous) << numericWeight(weight);
        previous = width;
    }
    double body = texts().measure(TextSpec::plain("Keep awake", Font::style(TextStyle::body))).width;
    double title = texts().measure(TextSpec::plain("Keep awake", Font::style(TextStyle::title))).width;
    EXPECT_NEAR(title / body, 22.0 / 13, 0.03);
    // Keyboard symbols come from the fallback font; quotes and dashes from Inter.
    auto symbols = texts().layout(TextSpec::plain("⌘ ⌥ ⇧ ⌃ ’ “ ” — …"));
    EXPECT_EQ(symbols->missingGlyphCount(), 0);
    EXPECT_EQ(texts().layout(TextSpec::plain("ok \xff\xfe bytes"))->lineCount(), 1);
}

TEST(TextSystem, SizesAndColoursOutOfRangeAreBroughtIntoIt) {
    const Color nanColor{NAN, 0, 0, 1};
    struct Case {
        TextSpec bad, same;
    };
    const Case cases[] = {
        {TextSpec::plain("Text", Font::system(NAN)), TextSpec::plain("Text", Font::system(13))},
        {TextSpec::plain("Text", Font::system(-4)), TextSpec::plain("Text", Font::system(1))},
        {TextSpec::plain("Text", Font::system(1e9)), TextSpec::plain("Text", Font::system(1000))},
        {TextSpec::plain("Text", {}, NAN), TextSpec::plain("Text", {})},
        {TextSpec::plain("Text", {}, -10), TextSpec::plain("Text", {}, 0)},
        {{{{"Text", nanColor, std::nullopt}}, {}, TextAlignment::leading, std::nullopt},
         {{{"Text", Color{0, 0, 0, 1}, std::nullopt}}, {}, TextAlignment::leading, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto layout = texts().layout(c.bad);
        EXPECT_EQ(texts().layout(c.bad), layout); // found again, however often it is asked for
        EXPECT_EQ(texts().layout(c.same), layout);
    }
}

TEST(TextSystem, LayingOutAnEqualSpecAgainReturnsTheSameLayout) {
    TextSpec spec = TextSpec::plain("Cached", Font::system(12));
    auto first = texts().layout(spec);
    EXPECT_EQ(texts().layout(TextSpec::plain("Cached", Font::system(12))), first);
    TextSpec other = spec;
    other.runs[0].color = Color{1, 0, 0, 1};
    EXPECT_NE(texts().layout(other), first);
    // The least recently used layouts make room for new ones.
    for (std::size_t i = 0; i < TextSystem::cacheCapacity; ++i)
        texts().layout(TextSpec::plain("filler " + std::to_string(i)));
    EXPECT_NE(texts().layout(spec), first);
}

TEST(TextSystem, DrawnTextStartsAtItsOriginInItsRunColours) {
    // Centred in a wrap width wider than the text: the layout box still starts at the origin.
    TextSpec spec{{{"Red", Color{1, 0, 0, 1}, FontWeight::bold}, {" and blue", std::nullopt, std::nullopt}},
                  Font::system(20),
                  TextAlignment::center,
                  300};
    auto layout = texts().layout(spec);
    ASSERT_EQ(layout->lineCount(), 1);
    Image image = Image::make({200, 50}, 2);
    {
        Painter painter(image);
        painter.drawText(*layout, {10, 10}, Color{0, 0, 1, 1});
    }
    int left = image.pixelWidth(), right = -1, top = image.pixelHeight(), bottom = -1;
    int reds = 0, blues = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            Color pixel = image.pixel(x, y);
            if (pixel.alpha < 0.5)
                continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
            bottom = std::max(bottom, y);
            reds += sameColor(pixel, {1, 0, 0, pixel.alpha}, 0.02) ? 1 : 0;
            blues += sameColor(pixel, {0, 0, 1, pixel.alpha}, 0.02) ? 1 : 0;
        }
    EXPECT_NEAR(left / 2.0, 10 + 1.5, 1.5);
    EXPECT_LE(right / 2.0, 10 + layout->size().width);
    EXPECT_GT(right / 2.0, 10 + layout->size().width - 3);
    EXPECT_GE(top / 2.0, 10);
    EXPECT_LE(bottom / 2.0, 10 + layout->size().height);
    EXPECT_NEAR(bottom / 2.0, 10 + layout->firstBaseline(), 1); // no descenders in the text
    EXPECT_GT(reds, 100);
    EXPECT_GT(blues, reds);
}

} // namespace
} // namespace viewkit
