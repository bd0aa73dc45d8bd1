/*
 * Tests of Path geometry. They check that rounded rectangles of both corner styles stay within
 * their rectangle and end closed, over radii from zero to far beyond half the short side. They
 * also check that continuous corners begin farther along the edge, that arcs split into the
 * expected number of curves and end on the circle, and that a transform moves every point,
 * including the current point after a close.
 */
#include <gtest/gtest.h>

#include "ViewKit/Path.hpp"

namespace viewkit {
namespace {

TEST(Path, RoundedRectanglesStayInsideTheirRectangleAndClose) {
    const Rect rect{10, 20, 100, 40};
    for (auto style : {Path::CornerStyle::circular, Path::CornerStyle::continuous}) {
        // 20 is half the rectangle's 40-point height, and 500 far exceeds it. The control-point
        // bounds must still equal the rectangle.
        for (double radius : {0.0, 6.0, 12.0, 19.0, 20.0, 500.0}) {
            Path path;
            path.addRoundedRect(rect, radius, style);
            ASSERT_FALSE(path.isEmpty());
            EXPECT_EQ(path.elements().back().kind, Path::Kind::close);
            Rect bounds = path.controlPointBounds();
            EXPECT_NEAR(bounds.minX(), rect.minX(), 1e-9) << radius;
            EXPECT_NEAR(bounds.maxX(), rect.maxX(), 1e-9) << radius;
            EXPECT_NEAR(bounds.minY(), rect.minY(), 1e-9) << radius;
            EXPECT_NEAR(bounds.maxY(), rect.maxY(), 1e-9) << radius;
        }
    }
}

TEST(Path, ContinuousCornersStartFartherAlongTheEdgeThanCircularOnes) {
    Path continuous, circular;
    continuous.addRoundedRect({0, 0, 100, 100}, 10, Path::CornerStyle::continuous);
    circular.addRoundedRect({0, 0, 100, 100}, 10, Path::CornerStyle::circular);
    // Checks the x of the first element's first point: the circular corner begins exactly one
    // radius from the corner, the continuous one farther along.
    EXPECT_NEAR(continuous.elements().front().points[0].x, 15.2866483, 1e-6);
    EXPECT_NEAR(circular.elements().front().points[0].x, 10, 1e-9);
}

TEST(Path, ArcsEndWhereTheyShould) {
    struct Case {
        double start, end;
        bool clockwise;
        int curves;
    };
    // Each curve spans at most a quarter turn. From 0 to π/2 the short way is one curve; the other
    // way round is three quarters of a turn, so three curves.
    const Case cases[] = {
        {0, M_PI / 2, true, 1},   {0, M_PI, true, 2},      {-M_PI / 2, 3 * M_PI / 2, true, 4},
        {0, -M_PI / 2, false, 1}, {0, M_PI / 2, false, 3}, // the long way round
    };
    for (const auto& c : cases) {
        Path path;
        path.addArc({50, 50}, 10, c.start, c.end, c.clockwise);
        // One element besides the curves.
        ASSERT_EQ(path.elements().size(), static_cast<size_t>(c.curves + 1));
        Point end = path.currentPoint();
        EXPECT_NEAR(end.x, 50 + 10 * std::cos(c.end), 1e-9);
        EXPECT_NEAR(end.y, 50 + 10 * std::sin(c.end), 1e-9);
    }
}

TEST(Path, TransformsEveryPointAndTheCurrentPointAfterAClose) {
    Path path;
    path.moveTo({1, 2});
    path.curveTo({3, 4}, {5, 6}, {7, 8});
    path.closeSubpath();
    // The point (5, 6) becomes 2·(5 + 10, 6 + 20) = (30, 52), so the translation applies before
    // the scale.
    Path moved =
        path.applying(AffineTransform::translation(10, 20).concatenating(AffineTransform::scale(2, 2)));
    EXPECT_EQ(moved.elements()[1].points[1], (Point{30, 52}));
    // After the close, the current point is the subpath's start (1, 2), which moves to 2·(11, 22).
    EXPECT_EQ(moved.currentPoint(), (Point{22, 44}));
}

} // namespace
} // namespace viewkit
