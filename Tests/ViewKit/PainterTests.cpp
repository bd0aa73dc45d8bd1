/*
 * Pixel tests of the Painter: each draws in an inner scope and reads pixels only after the painter
 * is destroyed. Pixels are sampled at point coordinates times the image scale and compared with
 * sameColor tolerances. The tests cover blend modes, inside and centred strokes, Gaussian blur,
 * shadows, group opacity, gradients, masks, and images across scales. The last test checks that
 * bad input leaves Cairo's status at success and the painter still drawing.
 */
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Tests/ViewKit/PixelTesting.hpp"
#include "ViewKit/Graphics/Painter.hpp"

namespace viewkit {
namespace {

const Color red{1, 0, 0, 1};
const Color blue{0, 0, 1, 1};

Path rectangle(Rect rect) {
    Path path;
    path.addRect(rect);
    return path;
}

Path circle(Point center, double radius) {
    Path path;
    // The ellipse's bounding square has side 2·radius, centred on `center`.
    path.addEllipse({center.x - radius, center.y - radius, 2 * radius, 2 * radius});
    return path;
}

/// The sum of alpha over the whole image.
double totalAlpha(const Image& image) {
    // The sum grows with pixel count, so callers compare it only as a ratio at one scale.
    double sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            sum += image.pixel(x, y).alpha;
    return sum;
}

TEST(Painter, BlendModesMeetWhatIsThereAsThePlatformDoes) {
    // Red covers x 0…10; the new shape covers x 5…15 of a 20-point strip. Sampled at x = 2 (only red),
    // 8 (both), 12 (only the shape) and 18 (neither): every mode leaves what lies outside the shape alone.
    struct Case {
        BlendMode mode;
        Color paint;
        Color at2, at8, at12, at18;
    };
    const Color clear = Color::clear();
    const Color halfBlue = blue.opacity(0.5);
    // At x 8, half blue over red gives (0.5, 0, 0.5, 1). sourceAtop draws only where something is
    // already there, so x 12 stays clear. copy replaces even red with half blue. A half-alpha
    // destinationOut leaves red at alpha 0.5.
    const Case cases[] = {
        {BlendMode::normal, blue, red, blue, blue, clear},
        {BlendMode::normal, halfBlue, red, {0.5, 0, 0.5, 1}, halfBlue, clear},
        {BlendMode::sourceAtop, blue, red, blue, clear, clear},
        {BlendMode::sourceAtop, halfBlue, red, {0.5, 0, 0.5, 1}, clear, clear},
        {BlendMode::clear, blue, red, clear, clear, clear},
        {BlendMode::copy, halfBlue, red, halfBlue, halfBlue, clear},
        {BlendMode::destinationOut, blue, red, clear, clear, clear},
        {BlendMode::destinationOut, halfBlue, red, red.opacity(0.5), clear, clear},
    };
    for (const auto& c : cases) {
        // A 20 × 4 point strip at scale 1, so points and pixels coincide and row 2 is its middle.
        Image image = Image::make({20, 4}, 1);
        {
            Painter painter(image);
            painter.fillRect({0, 0, 10, 4}, red);
            painter.fill(rectangle({5, 0, 10, 4}), c.paint, c.mode);
        }
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) + " alpha " +
                     std::to_string(c.paint.alpha));
        EXPECT_TRUE(sameColor(image.pixel(2, 2), c.at2));
        EXPECT_TRUE(sameColor(image.pixel(8, 2), c.at8));
        EXPECT_TRUE(sameColor(image.pixel(12, 2), c.at12));
        EXPECT_TRUE(sameColor(image.pixel(18, 2), c.at18));
    }
}

TEST(Painter, InsideStrokesStayWithinTheirShapeAndCentredOnesStraddleIt) {
    // A 3-point line around a rectangle from (10, 10) to (50, 40), at scale 2: the rectangle's left edge
    // is pixel column 20. Sampled along the middle row.
    struct Case {
        bool inside;
        int firstInkColumn;  // the leftmost pixel with any ink
        int lastSolidColumn; // the last fully covered pixel of the left side
    };
    // At scale 2, an inside 3-point line covers pixels 20…25. A centred one reaches 1.5 points
    // out, to 8.5 points, which is pixel 17, and in to 11.5 points, so the last solid pixel is 22.
    const Case cases[] = {{true, 20, 25}, {false, 17, 22}};
    const Rect shape{10, 10, 40, 30};
    for (const auto& c : cases) {
        Image image = Image::make({60, 50}, 2);
        {
            Painter painter(image);
            Path path;
            path.addRoundedRect(shape, 8);
            if (c.inside)
                painter.strokeInside(path, blue, 3);
            else
                painter.stroke(path, blue, StrokeStyle{3});
        }
        SCOPED_TRACE(c.inside ? "inside" : "centred");
        // Row 50 is y 25 points, halfway down the rectangle's 10…40.
        const int row = 50;
        EXPECT_EQ(image.pixel(c.firstInkColumn - 1, row).alpha, 0);
        EXPECT_TRUE(sameColor(image.pixel(c.firstInkColumn, row), blue));
        EXPECT_TRUE(sameColor(image.pixel(c.lastSolidColumn, row), blue));
        EXPECT_EQ(image.pixel(c.lastSolidColumn + 1, row).alpha, 0);
        if (c.inside) {
            // Nothing at all outside the shape, corners included.
            for (int y = 0; y < image.pixelHeight(); ++y) {
                for (int x = 0; x < image.pixelWidth(); ++x) {
                    // The rectangle spans points 10…50 by 10…40, which is pixels 20…99 by 20…79 at
                    // scale 2.
                    if (x < 20 || x >= 100 || y < 20 || y >= 80) {
                        ASSERT_EQ(image.pixel(x, y).alpha, 0) << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST(Painter, BlurIsAGaussianOfHalfTheRadiusThatSpreadsPastTheShape) {
    // A large square blurred: across a straight edge a Gaussian of deviation σ leaves 1 − Φ(d/σ) of the
    // alpha at distance d outside, 0.5 on the edge and 1 − 0.1587 at σ inside. σ is half the radius.
    struct Case {
        double radius;
        double scale;
    };
    // The cases include a fractional scale, 2.5, so pixel centres fall off whole points.
    const Case cases[] = {{4, 1}, {6, 2}, {10, 2}, {3, 2.5}};
    for (const auto& c : cases) {
        const Rect square{30, 30, 40, 40};
        Image image = Image::make({100, 100}, c.scale);
        double before = 0;
        {
            Painter painter(image);
            painter.fill(rectangle(square), red);
            // The alpha of the unblurred square is the reference. The copy blend then clears the
            // image before the blurred pass.
            before = totalAlpha(image);
            painter.fillRect({0, 0, 100, 100}, Color::clear(), BlendMode::copy);
            painter.beginGroup();
            painter.fill(rectangle(square), red);
            painter.endGroupBlurred(c.radius);
        }
        SCOPED_TRACE("radius " + std::to_string(c.radius) + " at scale " + std::to_string(c.scale));
        const double sigma = c.radius / 2;
        auto alphaAt = [&](double xPoints) {
            int x = static_cast<int>(std::floor(xPoints * c.scale));
            int y = static_cast<int>(std::floor(square.midY() * c.scale));
            return image.pixel(x, y).alpha;
        };
        // Samples lie one σ inside, on the edge, and one and two σ outside the left edge.
        for (double sigmasOutside : {-1.0, 0.0, 1.0, 2.0}) {
            double x = square.minX() + sigmasOutside * -sigma;
            // The expected value is taken at the centre of the pixel that holds x. For radius 4 at
            // scale 1, σ is 2, x is 28 at one σ out, and the centre is 28.5. That gives
            // 0.5·erfc(1.5/(2√2)) ≈ 0.23.
            double centre = (std::floor(x * c.scale) + 0.5) / c.scale;
            double expected = 0.5 * std::erfc((square.minX() - centre) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(alphaAt(x), expected, 0.025) << "at " << sigmasOutside << " σ outside";
        }
        // Even at 2σ outside, some alpha remains.
        EXPECT_GT(image.pixel(static_cast<int>((square.minX() - 2 * sigma) * c.scale), 50 * c.scale).alpha,
                  0);
        // The blur moves alpha but keeps its total within 1%.
        EXPECT_NEAR(totalAlpha(image) / before, 1, 0.01);
        // The colour stays the shape's own where the blur has thinned it.
        EXPECT_TRUE(sameColor(image.pixel(static_cast<int>((square.minX() - sigma) * c.scale),
                                          static_cast<int>(square.midY() * c.scale)),
                              red.opacity(alphaAt(square.minX() - sigma)), 3.0 / 255));
    }
}

TEST(Painter, ShadowsLieUnderTheContentMovedByTheirOffset) {
    Image image = Image::make({80, 80}, 2);
    {
        Painter painter(image);
        painter.beginGroup();
        painter.fill(rectangle({20, 20, 40, 30}), red);
        // The shadow is black at half alpha with radius 6 (σ 3), moved 8 points down. The content
        // covers y 20…50; the moved shadow covers 28…58.
        painter.endGroupWithShadow(Color{0, 0, 0, 0.5}, 6, {0, 8});
    }
    // The content itself is untouched; below it the shadow shows, darker than the same distance above.
    EXPECT_TRUE(sameColor(image.pixel(80, 70), red));
    EXPECT_TRUE(sameColor(image.pixel(80, 99), red));
    // At y 52 the point is 6 points, 2σ, inside the shadow's lower edge, so its alpha is about
    // 0.5·(1 − 0.023) ≈ 0.49. At y 16 the point is 12 points, 4σ, above the shadow's top edge, so
    // it is almost clear.
    Color below = image.pixel(80, 2 * 52), above = image.pixel(80, 2 * 16);
    EXPECT_NEAR(below.alpha, 0.49, 0.02); // 2 points under the content, 6 inside the moved shadow's edge
    EXPECT_TRUE(sameColor(below, {0, 0, 0, below.alpha}));
    EXPECT_LT(above.alpha, 0.02);
    // At y 61 the point is one σ past the shadow's edge at 58: about 0.5·0.16 ≈ 0.08.
    EXPECT_GT(image.pixel(80, 2 * 61).alpha, 0.05); // the shadow spreads past its moved shape
    EXPECT_EQ(image.pixel(5, 5).alpha, 0);
}

TEST(Painter, GroupOpacityCompositesTheGroupOnce) {
    struct Case {
        bool grouped;
        double overlapAlpha;
    };
    // The circles span x 3…21 and 17…35, so x 19 is in both. Grouped, the overlap is opaque red
    // faded once, giving 0.5. One by one, it is 0.5 + 0.5·0.5 = 0.75.
    for (Case c : {Case{true, 0.5}, Case{false, 0.75}}) {
        Image image = Image::make({40, 20}, 1);
        {
            Painter painter(image);
            if (c.grouped) {
                painter.beginGroup();
                painter.fill(circle({12, 10}, 9), red);
                painter.fill(circle({26, 10}, 9), red);
                painter.endGroup(0.5);
            } else {
                painter.fill(circle({12, 10}, 9), red.opacity(0.5));
                painter.fill(circle({26, 10}, 9), red.opacity(0.5));
            }
        }
        SCOPED_TRACE(c.grouped ? "grouped" : "one by one");
        EXPECT_TRUE(sameColor(image.pixel(6, 10), red.opacity(0.5)));
        EXPECT_TRUE(sameColor(image.pixel(19, 10), red.opacity(c.overlapAlpha)));
        EXPECT_TRUE(sameColor(image.pixel(32, 10), red.opacity(0.5)));
    }
}

TEST(Painter, GradientsShowTheirStopColoursAtTheirLocations) {
    const Color green{0, 1, 0, 1};
    const LinearGradient linear{{{red, 0.2}, {blue, 0.8}}, {0, 0}, {100, 0}};
    // Off the image's centre, with a colour that holds inside its first stop. Points are pixel centres.
    const RadialGradient radial{{{green, 0.4}, {blue, 0.7}, {blue.opacity(0), 1}}, {30.5, 40.5}, 0, 50};
    struct Case {
        Fill fill;
        Point at;
        Color expected;
    };
    // Radial locations are distance from (30.5, 40.5) over 50. At 26 the location is 0.52, which
    // is 0.4 of the way from green to blue. At 42 it is 0.84, fading blue by (0.84 − 0.7)/0.3. At
    // 65 it lies past the end radius and is clear.
    const Case cases[] = {
        {linear, {5.5, 10.5}, red},
        {linear, {19.5, 10.5}, red},
        {linear, {50, 10.5}, {0.5, 0, 0.5, 1}},
        {linear, {80.5, 10.5}, blue},
        {linear, {99.5, 10.5}, blue},
        {radial, {30.5, 40.5}, green},
        {radial, {30.5, 60.5}, green},            // location 0.4
        {radial, {56.5, 40.5}, {0, 0.6, 0.4, 1}}, // location 0.52
        {radial, {30.5, 5.5}, blue},              // location 0.7
        {radial, {72.5, 40.5}, blue.opacity(1 - (0.84 - 0.7) / 0.3)},
        {radial, {95.5, 40.5}, Color::clear()}, // beyond the end radius
    };
    for (const auto& c : cases) {
        Image image = Image::make({100, 100}, 1);
        {
            Painter painter(image);
            painter.fill(rectangle({0, 0, 100, 100}), c.fill);
        }
        EXPECT_TRUE(
            sameColor(image.pixel(static_cast<int>(c.at.x), static_cast<int>(c.at.y)), c.expected, 2.5 / 255))
            << c.at.x << ", " << c.at.y;
    }
}

TEST(Painter, MaskedContentShowsOnlyWhereTheMaskIsOpaque) {
    Image image = Image::make({40, 20}, 1);
    {
        Painter painter(image);
        painter.beginMask();
        painter.fillRect({0, 0, 10, 20}, red);
        painter.fillRect({10, 0, 10, 20}, red.opacity(0.5));
        // Content shows with the mask's alpha: full on 0…10, half on 10…20, none beyond, where the
        // mask has nothing.
        painter.endMaskBeginContent();
        painter.fillRect({0, 0, 40, 20}, blue);
        painter.endMasked();
    }
    EXPECT_TRUE(sameColor(image.pixel(5, 10), blue));
    EXPECT_TRUE(sameColor(image.pixel(15, 10), blue.opacity(0.5)));
    EXPECT_EQ(image.pixel(25, 10).alpha, 0);
}

TEST(Painter, ImagesAreDrawnInPointsWhateverTheirScale) {
    struct Case {
        double sourceScale, targetScale;
        Filter filter;
    };
    // Each pair of scales draws the same source: a 10-point square whose left half is red and
    // whose right half is cleared.
    const Case cases[] = {
        {1, 1, Filter::good}, {2, 1, Filter::good}, {1, 2, Filter::fast}, {2, 2, Filter::best}};
    for (const auto& c : cases) {
        Image source = Image::make({10, 10}, c.sourceScale);
        {
            Painter painter(source);
            painter.fillRect({0, 0, 10, 10}, red);
            painter.fillRect({5, 0, 5, 10}, Color::clear(), BlendMode::copy);
        }
        Image target = Image::make({40, 20}, c.targetScale);
        {
            Painter painter(target);
            painter.drawImage(source, {4, 4, 10, 10}, 1, BlendMode::normal, c.filter);
            painter.drawImage(source, {20, 4, 10, 10}, 0.5);
            // The source is shrunk to 5 points, so its opaque half covers x 4…6.5 and y 4…9 in
            // blue.
            painter.drawImageTinted(source, {4, 4, 5, 5}, blue); // the template's opaque half turns blue
        }
        SCOPED_TRACE("from scale " + std::to_string(c.sourceScale) + " to " + std::to_string(c.targetScale));
        auto at = [&](double x, double y) {
            return target.pixel(static_cast<int>(x * c.targetScale), static_cast<int>(y * c.targetScale));
        };
        // The first copy covers x 4…14 with red on 4…9, so 3.5, 9.5 and 14.5 are clear. The
        // half-opacity copy puts half red at x 22.
        EXPECT_EQ(at(3.5, 8).alpha, 0);
        EXPECT_TRUE(sameColor(at(4.6, 6), blue));
        EXPECT_TRUE(sameColor(at(6, 11), red));
        EXPECT_TRUE(sameColor(at(8.5, 11), red));
        EXPECT_EQ(at(9.5, 11).alpha, 0);
        EXPECT_TRUE(sameColor(at(22, 11), red.opacity(0.5)));
        EXPECT_EQ(at(14.5, 11).alpha, 0);
    }
}

TEST(Painter, BadInputDrawsNothingAndLeavesThePainterWorking) {
    // Each call happens inside a saved state; afterwards the painter must still draw. Cairo stops
    // drawing for good after a refused transform or pattern, which is the fault this guards against.
    const std::pair<const char*, std::function<void(Painter&)>> cases[] = {
        {"scale to zero", [](Painter& p) { p.scaleBy(0, 0); }},
        {"scale one axis to zero", [](Painter& p) { p.scaleBy(1, 0); }},
        {"translate by infinity", [](Painter& p) { p.translate(INFINITY, 0); }},
        {"rotate by NaN", [](Painter& p) { p.rotate(NAN); }},
        {"singular transform",
         [](Painter& p) {
             // Both columns are proportional, (1, 2) and (2, 4), so the matrix cannot be inverted.
             p.concat({1, 2, 2, 4, 0, 0});
         }},
        {"negative radii",
         [](Painter& p) {
             p.fill(rectangle({0, 0, 20, 20}), RadialGradient{{{blue, 0}}, {5, 5}, -3, -1});
         }},
        {"NaN colours and stops",
         [](Painter& p) {
             p.fill(rectangle({0, 0, 20, 20}), LinearGradient{{{Color{NAN, 0, 0, 1}, NAN}}, {0, 0}, {1, 1}});
             p.fillRect({0, 0, 20, 20}, Color{NAN, NAN, NAN, NAN});
         }},
        {"NaN line width",
         [](Painter& p) {
             p.stroke(rectangle({2, 2, 10, 10}), blue, StrokeStyle{NAN});
         }},
        {"image at NaN",
         [](Painter& p) {
             p.drawImage(Image::make({2, 2}, 1), {NAN, 0, 5, 5});
         }},
        {"blur of NaN radius",
         [](Painter& p) {
             p.beginGroup();
             p.endGroupBlurred(NAN, NAN);
         }},
        {"ends without beginnings",
         [](Painter& p) {
             p.endGroup();
             p.endMasked();
             p.endMaskBeginContent();
         }},
    };
    for (const auto& [name, call] : cases) {
        Image image = Image::make({20, 20}, 2);
        cairo_status_t status;
        {
            Painter painter(image);
            {
                // The guard from saved() lives until the inner brace closes. The bad call
                // therefore runs within a saved state, and the red fill runs in the restored one.
                auto state = painter.saved();
                call(painter);
            }
            painter.fillRect({10, 10, 10, 10}, red);
            // The status is read while the painter is alive, after it has tried to fill the 10…20
            // square. At scale 2, pixel 30 is point 15, inside that square.
            status = cairo_status(painter.context());
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(status, CAIRO_STATUS_SUCCESS) << cairo_status_to_string(status);
        EXPECT_TRUE(sameColor(image.pixel(30, 30), red));
    }
    // A painter without a target, and groups left open, do no harm either.
    Image none;
    {
        // A default Image with no pixels to draw into.
        Painter painter(none);
        painter.fillRect({0, 0, 10, 10}, red);
    }
    Image image = Image::make({10, 10}, 1);
    {
        Painter painter(image);
        painter.fillRect({0, 0, 10, 10}, red);
        painter.beginGroup(); // left open: dropped with the painter
        painter.fillRect({0, 0, 10, 10}, blue);
    }
    // The blue drawn inside the open group never reaches the image.
    EXPECT_TRUE(sameColor(image.pixel(5, 5), red));
}

} // namespace
} // namespace viewkit
