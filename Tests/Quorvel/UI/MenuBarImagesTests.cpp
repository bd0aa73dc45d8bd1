/*
 * Tests MenuBarImages together with the bundled menu-bar PNGs. The first tests check the resource
 * files themselves: each must be a black template that keeps clear of the edges and matches at
 * both resolutions, and the animation frames must step between the on and paused states. The next
 * tests check templateImage, which loads and keeps both resolutions and falls back to a drawn
 * arrow only when asked. The last check withUpdateDot, lidTinted and draw, using images built by
 * drawnImage and sampled in points through pixelAt. coverage, resource and scales are shared
 * helpers: the mean alpha, a PNG read with a recorded failure, and the list of representation
 * scales.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/UI/MenuBarImages.hpp"
#include "Tests/Quorvel/UI/BundleResources.hpp"
#include "Tests/Support/TemporaryFolder.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using viewkit::Color;
using viewkit::Image;
using viewkit::Painter;
using viewkit::Point;
using viewkit::Rect;

const std::vector<std::string> names{"menubar-on",         "menubar-paused",    "menubar-problem",
                                     "menubar-anim-on-1",  "menubar-anim-on-2", "menubar-anim-on-3",
                                     "menubar-anim-off-1", "menubar-anim-off-2"};

/// An image of 18 × 18 points at 1x and 2x, each drawn by `draw`.
MenuBarImage drawnImage(const std::function<void(Painter&)>& draw, bool isTemplate = true,
                        std::string description = {}) {
    // Representations go in at 1x and then 2x, an order that the tests comparing scales against
    // {1, 2} depend on.
    MenuBarImage image{{}, isTemplate, std::move(description)};
    for (double scale : {1, 2}) {
        Image bitmap = Image::make(MenuBarImage::size, scale);
        Painter painter(bitmap);
        draw(painter);
        image.representations.push_back(bitmap);
    }
    return image;
}

Color pixelAt(const Image& image, Point point) {
    // Points are scaled and truncated to a pixel: (15.5, 2.5) at 2x is pixel (31, 5), and at 1x it
    // is pixel (15, 2).
    return image.pixel(static_cast<int>(point.x * image.scale()), static_cast<int>(point.y * image.scale()));
}

/// How much of the image is covered, from 0 (clear) to 1 (opaque everywhere).
double coverage(const Image& image) {
    double total = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            total += image.pixel(x, y).alpha;
    // The mean alpha: an image that is half opaque everywhere gives 0.5, and one with half its
    // pixels opaque gives the same.
    return total / (image.pixelWidth() * image.pixelHeight());
}

Image resource(const std::string& name, double scale) {
    // Any scale other than 1 reads the @2x file.
    auto image = Image::readPNG(resources / (name + (scale == 1 ? ".png" : "@2x.png")), scale);
    EXPECT_TRUE(image) << name << " at " << scale << "x";
    // A missing or unreadable file records a failure and returns an empty Image, so the rest of
    // the test still runs.
    return image.value_or(Image{});
}

std::vector<double> scales(const MenuBarImage& image) {
    std::vector<double> found;
    for (const auto& representation : image.representations) {
        found.push_back(representation.scale());
        // Every representation must be 18 × 18 points, whatever its scale.
        EXPECT_EQ(representation.size(), MenuBarImage::size);
    }
    return found;
}

TEST(MenuBarImages, EveryImageIsABlackTemplateAtBothResolutions) {
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        Image single = resource(name, 1), twice = resource(name, 2);
        // 18 points become 18 pixels at 1x and 36 at 2x.
        ASSERT_EQ(single.pixelWidth(), 18);
        ASSERT_EQ(single.pixelHeight(), 18);
        ASSERT_EQ(twice.pixelWidth(), 36);
        ASSERT_EQ(twice.pixelHeight(), 36);
        for (const Image* image : {&single, &twice}) {
            int coloured = 0, onEdge = 0;
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 0; x < image->pixelWidth(); ++x) {
                    Color color = image->pixel(x, y);
                    // Colour counts only where there is some alpha, with 0.01 allowed on each
                    // channel; fully clear pixels may hold any colour.
                    if (color.alpha > 0 && (color.red > 0.01 || color.green > 0.01 || color.blue > 0.01))
                        ++coloured;
                    bool edge =
                        x == 0 || y == 0 || x == image->pixelWidth() - 1 || y == image->pixelHeight() - 1;
                    // An alpha up to 0.02 on the outer ring of pixels is tolerated as faint
                    // antialiasing.
                    if (edge && color.alpha > 0.02)
                        ++onEdge;
                }
            EXPECT_EQ(coloured, 0) << "a template is black; only its alpha counts";
            EXPECT_EQ(onEdge, 0) << "the glyph keeps clear of the square's edge";
            // More than 15% average alpha rules out an image that is nearly empty.
            EXPECT_GT(coverage(*image), 0.15);
        }
        // Both resolutions show the same drawing: each 2 × 2 block of the finer one averages to the
        // coarser pixel, give or take the edges that fall differently on the two grids.
        double difference = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x) {
                double block = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        block += twice.pixel(2 * x + dx, 2 * y + dy).alpha / 4;
                difference += std::abs(block - single.pixel(x, y).alpha);
            }
        // The mean absolute difference per coarse pixel must stay below 0.05 alpha.
        EXPECT_LT(difference / (18 * 18), 0.05);
    }
}

/// The width of the ink across the image's middle row, in points (at 2x).
double widthAcrossMiddle(const Image& image) {
    // With left starting past the end and right before the start, a row with no ink leaves right <
    // left and the result is 0.
    int left = image.pixelWidth(), right = -1;
    for (int x = 0; x < image.pixelWidth(); ++x)
        if (image.pixel(x, image.pixelHeight() / 2).alpha > 0.5) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    // For example, ink from x = 5 to x = 30 at 2x gives 26 pixels, which is 13 pt.
    return right < left ? 0 : (right - left + 1) / image.scale();
}

TEST(MenuBarImages, StatesStandApartAndTheSwitchFramesSpringFromOneToTheOther) {
    // The orb's body below the sign, 4.9 pt under the centre: ink when the orb is filled, the gap between
    // sign and ring when it is hollow.
    const Point body{9, 9 + 4.9};
    // (9, 13.9) pt is pixel (18, 27) at 2x. Above 0.9 counts as filled and below 0.1 as hollow,
    // and values in between count as neither.
    auto filled = [&](const std::string& name) { return pixelAt(resource(name, 2), body).alpha > 0.9; };
    auto hollow = [&](const std::string& name) { return pixelAt(resource(name, 2), body).alpha < 0.1; };
    auto width = [&](const std::string& name) { return widthAcrossMiddle(resource(name, 2)); };

    EXPECT_TRUE(filled("menubar-on"));
    EXPECT_TRUE(hollow("menubar-paused"));
    // Turning on, the ring draws in, comes back filled and small and grows to full size.
    EXPECT_TRUE(hollow("menubar-anim-on-1"));
    EXPECT_LT(width("menubar-anim-on-1"), width("menubar-paused"));
    EXPECT_TRUE(filled("menubar-anim-on-2"));
    EXPECT_TRUE(filled("menubar-anim-on-3"));
    EXPECT_LT(width("menubar-anim-on-2"), width("menubar-anim-on-3"));
    EXPECT_LT(width("menubar-anim-on-3"), width("menubar-on"));
    // Pausing, the filled orb draws in and comes back as a ring that grows to full size.
    EXPECT_TRUE(filled("menubar-anim-off-1"));
    EXPECT_TRUE(hollow("menubar-anim-off-2"));
    EXPECT_LT(width("menubar-anim-off-1"), width("menubar-on"));
    EXPECT_LT(width("menubar-anim-off-1"), width("menubar-anim-off-2"));
    EXPECT_LT(width("menubar-anim-off-2"), width("menubar-paused"));
    // The on and paused orbs have exactly the same width across the middle row, so the frames can
    // be compared against either of them.
    EXPECT_EQ(width("menubar-on"), width("menubar-paused"));

    // The three states differ in many pixels, not in a detail.
    const std::vector<std::string> states{"menubar-on", "menubar-paused", "menubar-problem"};
    for (std::size_t a = 0; a < states.size(); ++a)
        for (std::size_t b = a + 1; b < states.size(); ++b) {
            Image first = resource(states[a], 2), second = resource(states[b], 2);
            int differing = 0;
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 36; ++x)
                    if (std::abs(first.pixel(x, y).alpha - second.pixel(x, y).alpha) > 0.5)
                        ++differing;
            // With integer division, 36 · 36 / 10 = 129, so more than 129 of the 1296 pixels must
            // differ.
            EXPECT_GT(differing, 36 * 36 / 10) << states[a] << " and " << states[b];
        }
}

TEST(MenuBarImages, TemplateImageReadsBothResolutionsOnceAndKeepsThem) {
    testsupport::TemporaryFolder folder;
    for (const char* file : {"menubar-on.png", "menubar-on@2x.png"})
        fs::copy_file(resources / file, folder.path / file);

    // Without the fallback, so success here proves both files were read.
    auto image = MenuBarImages::templateImage(folder.path, "menubar-on", false);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTemplate);
    EXPECT_EQ(scales(*image), (std::vector<double>{1, 2}));
    EXPECT_EQ(image->representations[0].pixelWidth(), 18);
    EXPECT_EQ(image->representations[1].pixelWidth(), 36);

    // Drawing takes the bitmap made for the pixels it covers, and the finest beyond it.
    for (auto [scale, chosen] : std::vector<std::pair<double, double>>{{1, 1}, {1.5, 2}, {2, 2}, {3, 2}})
        EXPECT_EQ(image->representation(scale)->scale(), chosen) << scale;

    // Kept: the files are not read again.
    fs::remove_all(folder.path);
    auto again = MenuBarImages::templateImage(folder.path, "menubar-on", false);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->representations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(again->representations[i].surface(), image->representations[i].surface());
}

TEST(MenuBarImages, MissingOrUnreadableFilesFallBackToTheArrowOrGiveNothing) {
    struct Case {
        const char* title;
        std::vector<std::string> good;
        std::vector<std::string> damaged;
        bool fallback;
        std::optional<std::vector<double>> scales; // none: no image; empty: the arrow
    };
    const std::vector<Case> cases{
        {"no files, with fallback", {}, {}, true, std::vector<double>{}},
        {"no files, without fallback", {}, {}, false, std::nullopt},
        {"only the double resolution", {"@2x"}, {}, false, std::vector<double>{2}},
        {"only the single resolution", {""}, {}, false, std::vector<double>{1}},
        {"a damaged single resolution", {"@2x"}, {""}, false, std::vector<double>{2}},
        {"both damaged, with fallback", {}, {"", "@2x"}, true, std::vector<double>{}},
        {"both damaged, without fallback", {}, {"", "@2x"}, false, std::nullopt},
    };
    // In good and damaged, the suffix "" stands for the 1x file and "@2x" for the 2x file.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        testsupport::TemporaryFolder folder;
        for (const auto& suffix : test.good)
            fs::copy_file(resources / ("menubar-paused" + suffix + ".png"),
                          folder.path / ("menubar-paused" + suffix + ".png"));
        for (const auto& suffix : test.damaged)
            std::ofstream(folder.path / ("menubar-paused" + suffix + ".png")) << "not a picture";

        auto image = MenuBarImages::templateImage(folder.path, "menubar-paused", test.fallback);
        // An image must come back exactly when the case expects scales, whether from files or from
        // the arrow.
        ASSERT_EQ(image.has_value(), test.scales.has_value());
        if (!image)
            continue;
        EXPECT_TRUE(image->isTemplate);
        // A non-empty list means the image came from files, which carry no accessibility
        // description.
        if (!test.scales->empty()) {
            EXPECT_EQ(scales(*image), *test.scales);
            EXPECT_EQ(image->accessibilityDescription, "");
            continue;
        }
        // The arrow, drawn at both resolutions, is a stand-in and not kept: once the files are there,
        // they are read.
        EXPECT_EQ(image->accessibilityDescription, "Quorvel");
        EXPECT_EQ(scales(*image), (std::vector<double>{1, 2}));
        for (const auto& representation : image->representations)
            EXPECT_GT(coverage(representation), 0.05);
        // overwrite_existing replaces the damaged files. The next call then finds real files,
        // which proves the earlier arrow result was not kept.
        for (const char* suffix : {"", "@2x"})
            fs::copy_file(resources / ("menubar-paused" + std::string(suffix) + ".png"),
                          folder.path / ("menubar-paused" + std::string(suffix) + ".png"),
                          fs::copy_options::overwrite_existing);
        auto found = MenuBarImages::templateImage(folder.path, "menubar-paused", test.fallback);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->accessibilityDescription, "");
        // The 2x coverage equals that of the bundled file, so the image read is the real picture
        // and not the arrow.
        EXPECT_NEAR(coverage(found->representations[1]), coverage(resource("menubar-paused", 2)), 1e-9);
    }
}

TEST(MenuBarImages, UpdateDotSitsInTheTopRightCornerInsideATransparentRing) {
    // White at level 0 is opaque black, so the test image is fully inked.
    const Color black = Color::white(0);
    MenuBarImage solid = drawnImage(
        [&](Painter& painter) {
            painter.fillRect({0, 0, 18, 18}, black);
        },
        false, "Quorvel — Active");
    MenuBarImage dotted = MenuBarImages::withUpdateDot(solid);
    // The dotted image is a template even though its source was not.
    EXPECT_TRUE(dotted.isTemplate);
    EXPECT_EQ(dotted.accessibilityDescription, "Quorvel — Active");
    ASSERT_EQ(scales(dotted), (std::vector<double>{1, 2}));

    // The dot's centre is 2.5 pt in from the right and top edges; the ring spans 2.25 to 3.25 pt from
    // it. At 2x some pixels lie wholly in the ring; at 1x the ring shares each pixel with its neighbours.
    struct Probe {
        const char* where;
        Point point;
        double scale;
        double alpha;
        double tolerance;
    };
    // Trace: the ring below the dot runs from 2.5 + 2.25 = 4.75 to 5.75 pt. At 2x, 5.25 falls in
    // pixel 10, which covers 5.0 to 5.5 and lies wholly inside, so it is clear. At 1x, 5.5 falls
    // in pixel 5, which covers 5 to 6; the ring takes 0.75 of that, leaving alpha 0.25. The same
    // holds across x at 12.25 to 13.25.
    const std::vector<Probe> probes{
        {"dot centre", {15.5, 2.5}, 1, 1, 0.01},
        {"dot centre", {15.5, 2.5}, 2, 1, 0.01},
        {"ring below the dot", {15.5, 5.25}, 2, 0, 0.01},
        {"ring left of the dot", {12.75, 2.75}, 2, 0, 0.01},
        {"ring below the dot", {15.5, 5.5}, 1, 0.25, 0.1},
        {"ring left of the dot", {12.5, 2.5}, 1, 0.25, 0.1},
        {"left of the ring", {11.75, 2.75}, 2, 1, 0.01},
        {"left of the ring", {11.5, 2.5}, 1, 1, 0.01},
        {"below the ring", {15.5, 6.25}, 2, 1, 0.01},
        {"the icon's middle", {9, 9}, 1, 1, 0.01},
        {"the bottom-right corner", {17.75, 17.75}, 2, 1, 0.01},
    };
    for (const auto& probe : probes) {
        const Image* image = dotted.representation(probe.scale);
        ASSERT_EQ(image->scale(), probe.scale);
        Color color = pixelAt(*image, probe.point);
        EXPECT_NEAR(color.alpha, probe.alpha, probe.tolerance) << probe.where << " at " << probe.scale << "x";
        if (color.alpha > 0) {
            // Partly covered pixels keep pure black at that alpha, which rules out any colour
            // added by the drawing.
            EXPECT_TRUE(viewkit::sameColor(color, black.opacity(color.alpha))) << probe.where;
        }
    }
}

TEST(MenuBarImages, LidTintColoursOnlyTheIconsOwnPixels) {
    struct Case {
        bool dark;
        bool increasedContrast;
        std::uint32_t color;
    };
    // The tint depends on appearance and contrast; in dark mode both contrast settings give the
    // same colour.
    const std::vector<Case> cases{
        {true, false, 0x8BE6B5}, {true, true, 0x8BE6B5}, {false, true, 0x023D29}, {false, false, 0x046B4A}};
    // Opaque on the left, half covered at the top right, clear at the bottom right.
    MenuBarImage source = drawnImage(
        [](Painter& painter) {
            // The left half is opaque and the top right is at alpha 0.5, which the samples at (4,
            // 9), (13, 4) and (13, 13) rely on.
            painter.fillRect({0, 0, 9, 18}, Color::white(0));
            painter.fillRect({9, 0, 9, 9}, Color::white(0, 0.5));
        },
        true, "Quorvel — Paused");
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << test.dark << ", contrast " << test.increasedContrast);
        const Color color = Color::hex(test.color);
        EXPECT_EQ(MenuBarImages::lidColor(test.dark, test.increasedContrast), color);
        MenuBarImage tinted = MenuBarImages::lidTinted(source, test.dark, test.increasedContrast);
        // A tinted image carries its own colour, so it is no longer a template, but it keeps its
        // description.
        EXPECT_FALSE(tinted.isTemplate);
        EXPECT_EQ(tinted.accessibilityDescription, "Quorvel — Paused");
        ASSERT_EQ(scales(tinted), (std::vector<double>{1, 2}));
        for (const auto& image : tinted.representations) {
            EXPECT_TRUE(viewkit::sameColor(pixelAt(image, {4, 9}), color));
            // The half-covered area takes the tint at half opacity, within 2/255, so the source's
            // alpha is kept.
            EXPECT_TRUE(viewkit::sameColor(pixelAt(image, {13, 4}), color.opacity(0.5), 2.0 / 255));
            EXPECT_EQ(pixelAt(image, {13, 13}).alpha, 0);
        }
    }

    // With lid mode on and an update waiting, dot and icon take the colour and the ring stays clear.
    MenuBarImage solid = drawnImage([](Painter& painter) {
        painter.fillRect({0, 0, 18, 18}, Color::white(0));
    });
    // The dot is added first and the tint second, and the ring the dot cut out must survive the
    // tinting.
    MenuBarImage both = MenuBarImages::lidTinted(MenuBarImages::withUpdateDot(solid), true, false);
    const Image* twice = both.representation(2);
    EXPECT_TRUE(viewkit::sameColor(pixelAt(*twice, {15.5, 2.5}), Color::hex(0x8BE6B5)));
    // The ring pixel at 2x stays fully clear after tinting.
    EXPECT_EQ(pixelAt(*twice, {15.5, 5.25}).alpha, 0);
    EXPECT_TRUE(viewkit::sameColor(pixelAt(*twice, {9, 9}), Color::hex(0x8BE6B5)));
}

TEST(MenuBarImages, DrawingUsesTheBitmapForTheDestinationsPixels) {
    // A telltale image: opaque at 1x, clear at 2x.
    MenuBarImage telltale{{}, true, ""};
    telltale.representations.push_back(Image::make(MenuBarImage::size, 1));
    {
        Painter painter(telltale.representations.back());
        painter.fillRect({0, 0, 18, 18}, Color::white(0));
    }
    telltale.representations.push_back(Image::make(MenuBarImage::size, 2));
    const Color red = Color::hex(0xFF0000);

    struct Case {
        const char* title;
        double targetScale;
        Rect destination;
        bool isTemplate;
        Color expected;
    };
    const std::vector<Case> cases{
        {"1x template in the tint", 1, {0, 0, 18, 18}, true, red},
        {"1x in its own colour", 1, {0, 0, 18, 18}, false, Color::white(0)},
        {"2x", 2, {0, 0, 18, 18}, true, Color::clear()},
        {"1x enlarged twofold", 1, {0, 0, 36, 36}, true, Color::clear()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        telltale.isTemplate = test.isTemplate;
        Image target = Image::make({36, 36}, test.targetScale);
        Painter painter(target);
        // The last argument is the tint: a template is drawn in it, while a non-template keeps its
        // own black.
        telltale.draw(painter, test.destination, red);
        // (9, 9) lies inside the drawn image for every destination, so the sample always shows the
        // chosen bitmap.
        EXPECT_TRUE(viewkit::sameColor(pixelAt(target, {9, 9}), test.expected));
    }
}

} // namespace
