/*
 * Checks Image end to end: how a point size and scale turn into whole pixels, when Image::remake
 * may reuse the old pixels, and PNG round trips through a file, memory and a piece-by-piece
 * writer. Each case builds a fresh Image, so no state is shared between tests. Failures are
 * expected as returned error strings or empty results rather than exceptions.
 */
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Support/TemporaryFolder.hpp"
#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"

namespace viewkit {
namespace {

TEST(Image, PixelSizeIsThePointSizeTimesTheScaleRoundedUp) {
    struct Case {
        Size points;
        double scale;
        int width, height; // 0: no image
    };
    // Pixels are points times scale, rounded up: 10.5 × 2 = 21, and 172 × 3.62 = 622.64 becomes
    // 623 while 118 × 3.62 = 427.16 becomes 428; 0.2 at scale 1 still gives one pixel. Zero,
    // negative, NaN or infinite sizes or scales, or a size too large to hold, give an invalid
    // image.
    const Case cases[] = {
        {{18, 18}, 2, 36, 36}, {{10.5, 3}, 2, 21, 6}, {{172, 118}, 3.62, 623, 428},
        {{0.2, 0.2}, 1, 1, 1}, {{0, 10}, 2, 0, 0},    {{10, -1}, 2, 0, 0},
        {{10, 10}, 0, 0, 0},   {{NAN, 10}, 1, 0, 0},  {{10, 10}, INFINITY, 0, 0},
        {{1e9, 10}, 1, 0, 0}, // past what an image can hold
    };
    for (const auto& c : cases) {
        Image image = Image::make(c.points, c.scale);
        SCOPED_TRACE(std::to_string(c.points.width) + " × " + std::to_string(c.points.height) + " at " +
                     std::to_string(c.scale));
        EXPECT_EQ(image.isValid(), c.width > 0);
        EXPECT_EQ(image.pixelWidth(), c.width);
        EXPECT_EQ(image.pixelHeight(), c.height);
        if (image.isValid()) {
            EXPECT_EQ(image.size(), c.points);
            EXPECT_EQ(image.scale(), c.scale);
            // A new image starts fully transparent.
            EXPECT_EQ(image.pixel(0, 0), Color::clear());
        }
    }
}

TEST(Image, RemakeDrawsInThePixelsNobodyElseHoldsCleared) {
    auto drawn = [] {
        Image image = Image::make({10, 10}, 2);
        Painter(image).fillRect({0, 0, 10, 10}, Color::hex(0xFF0000));
        return image;
    };
    struct Case {
        const char* name;
        Size size;
        bool copyKept;
        bool patternKept;
        bool reused;
    };
    // Only the first case may keep the old pixels, because the old image is moved in, has the same
    // size and scale, and has no copy or pattern still reading it.
    const std::vector<Case> cases{
        {"held by nobody else", {10, 10}, false, false, true},
        {"another size", {10, 12}, false, false, false},
        {"a copy kept", {10, 10}, true, false, false},
        {"in a Cairo pattern", {10, 10}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image old = drawn();
        // Keeps the raw surface pointer so the remade image can be compared against it.
        cairo_surface_t* pixels = old.surface();
        Image copy = c.copyKept ? old : Image();
        // The pattern holds the surface as well, so remake must leave it alone and allocate new
        // pixels.
        CairoPattern pattern(c.patternKept ? cairo_pattern_create_for_surface(pixels) : nullptr);
        Image made = Image::remake(std::move(old), c.size, 2);
        // Pixels let go of may be handed out again at the same address: compared only while held.
        if (c.reused || c.copyKept || c.patternKept) {
            EXPECT_EQ(made.surface() == pixels, c.reused);
        }
        EXPECT_EQ(made.size(), c.size);
        // Reused or not, the remade image must come back cleared, not holding the old red.
        EXPECT_EQ(made.pixel(5, 5), Color::clear());
        if (c.copyKept) {
            // The kept copy still shows the old drawing, proving its pixels were not cleared.
            EXPECT_EQ(copy.pixel(5, 5), Color::hex(0xFF0000));
        }
    }
}

TEST(Image, PNGKeepsColoursAndAlphaThroughAFileAndMemory) {
    testsupport::TemporaryFolder folder;
    Image image = Image::make({4, 2}, 2);
    const Color colors[] = {{1, 0, 0, 1}, {0.2, 0.6, 1, 0.5}, {0, 0, 0, 0.25}, Color::clear()};
    {
        Painter painter(image);
        for (int i = 0; i < 4; ++i)
            painter.fillRect({static_cast<double>(i), 0, 1, 2}, colors[i], BlendMode::copy);
    }
    auto file = folder.path / "picture.png";
    ASSERT_EQ(image.writePNG(file), std::nullopt);
    // The 8 × 4 pixel file read back at scale 2 is 4 × 2 points; decoding from memory takes no
    // scale, so its size equals its pixel count.
    auto fromFile = Image::readPNG(file, 2);
    auto fromMemory = Image::decodePNG(image.encodePNG());
    ASSERT_TRUE(fromFile && fromMemory);
    EXPECT_EQ(fromFile->size(), (Size{4, 2}));
    EXPECT_EQ(fromFile->scale(), 2);
    EXPECT_EQ(fromMemory->size(), (Size{8, 4}));
    for (int i = 0; i < 4; ++i) {
        // Column i is one point, that is pixels 2i and 2i+1, tall enough for rows 0 to 3; the
        // 1/255 tolerance allows for storing channels in 8 bits.
        EXPECT_TRUE(sameColor(fromFile->pixel(2 * i + 1, 3), colors[i], 1.0 / 255)) << i;
        EXPECT_TRUE(sameColor(fromMemory->pixel(2 * i, 0), colors[i], 1.0 / 255)) << i;
    }
    // The same bytes piece by piece; a piece refused ends the encoding.
    std::vector<std::uint8_t> pieces;
    EXPECT_TRUE(image.encodePNG([&](const unsigned char* data, std::size_t length) {
        pieces.insert(pieces.end(), data, data + length);
        return true;
    }));
    EXPECT_EQ(pieces, image.encodePNG());
    int offered = 0;
    // The first call returns true (1 < 2) and the second false (2 < 2), so encoding stops and
    // reports failure; offered staying at 2 shows no third piece was offered.
    EXPECT_FALSE(image.encodePNG([&](const unsigned char*, std::size_t) { return ++offered < 2; }));
    EXPECT_EQ(offered, 2);
    // Writing again replaces the file; nothing is left beside it.
    ASSERT_EQ(Image::make({1, 1}, 1).writePNG(file), std::nullopt);
    EXPECT_EQ(Image::readPNG(file)->pixelWidth(), 1);
    // A single entry means the write left no leftover file next to the picture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
}

TEST(Image, UnwritablePlacesAndUnreadableFilesGiveAnErrorNotAnException) {
    testsupport::TemporaryFolder folder;
    // A folder with a PNG name, a missing parent and a parent that is a plain file are three
    // places a file cannot be written.
    std::filesystem::create_directory(folder.path / "folder.png");
    std::ofstream(folder.path / "plain") << "not a picture";
    Image image = Image::make({2, 2}, 1);
    for (auto path :
         {folder.path / "folder.png", folder.path / "missing" / "a.png", folder.path / "plain" / "a.png"}) {
        auto error = image.writePNG(path);
        ASSERT_TRUE(error.has_value()) << path;
        // The error message has to name the path that failed.
        EXPECT_NE(error->find(path.string()), std::string::npos) << *error;
    }
    EXPECT_TRUE(Image().writePNG(folder.path / "empty.png").has_value());
    EXPECT_FALSE(std::filesystem::exists(folder.path / "empty.png"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "folder.png"));

    EXPECT_FALSE(Image::readPNG(folder.path / "plain"));
    EXPECT_FALSE(Image::readPNG(folder.path / "absent.png"));
    EXPECT_FALSE(Image::decodePNG({0x89, 'P', 'N', 'G'}));
    ASSERT_EQ(image.writePNG(folder.path / "good.png"), std::nullopt);
    // A scale of 0 is refused even for a readable file.
    EXPECT_FALSE(Image::readPNG(folder.path / "good.png", 0));
    EXPECT_TRUE(Image::readPNG(folder.path / "good.png", 2));
}

} // namespace
} // namespace viewkit
