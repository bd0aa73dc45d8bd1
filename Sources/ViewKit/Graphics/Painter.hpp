#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ViewKit/Color.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/CairoHandles.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/TextLayout.hpp"
#include "ViewKit/Path.hpp"

namespace viewkit {

class GaussianBlur;

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
/// How new paint meets what is already there.
enum class BlendMode {
    normal,        ///< source over
    clear,         ///< erases where the shape covers
    sourceAtop,    ///< paints only where the destination is already opaque, keeping its alpha
    copy,          ///< replaces what is under the shape
    destinationOut ///< erases by the shape's alpha
};
/// Image sampling when an image is drawn at another size: `fast` is nearest-pixel, cheap enough to
/// composite scaled layers every frame.
enum class Filter { fast, good, best };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;

    bool operator==(const StrokeStyle&) const = default;
};

struct GradientStop {
    Color color;
    double location = 0;

    bool operator==(const GradientStop&) const = default;
};

/// Colours along the line from `start` to `end` (points); the end colours continue beyond.
struct LinearGradient {
    std::vector<GradientStop> stops;
    Point start;
    Point end;

    bool operator==(const LinearGradient&) const = default;
};

/// Colours by distance from `center`, from `startRadius` to `endRadius` (points); the end colours
/// continue inside and beyond.
struct RadialGradient {
    std::vector<GradientStop> stops;
    Point center;
    double startRadius = 0;
    double endRadius = 0;

    bool operator==(const RadialGradient&) const = default;
};

using Fill = std::variant<Color, LinearGradient, RadialGradient>;

/// Draws with Cairo in points, y downwards. The scale (pixels per point) is applied once, when the
/// painter is made; every length given to it is in points.
class Painter {
public:
    /// Draws into the image, in its points.
    explicit Painter(Image& target);
    /// Draws into a context someone else set up: its user space must already be in points, with
    /// `scale` device pixels per point. The context is left as it was found when the painter goes.
    Painter(cairo_t* context, double scale);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    double scale() const { return pixelsPerPoint; }

    /// Restores the transform, clip and drawing state when it goes: `auto saved = painter.saved();`.
    class Saved {
    public:
        explicit Saved(cairo_t* context);
        ~Saved();
        Saved(Saved&& other) noexcept;
        Saved(const Saved&) = delete;
        Saved& operator=(const Saved&) = delete;
        Saved& operator=(Saved&&) = delete;

    private:
        cairo_t* context;
    };
    [[nodiscard]] Saved saved();

    /// Transforms apply to what is drawn next. One that flattens everything (a scale of zero) or is not
    /// finite makes the painter draw nothing until the state is restored.
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    /// Positive angles turn clockwise on screen.
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    /// The transform from the current user space to the target's pixels.
    AffineTransform currentTransform() const;

    void clip(const Path& path);
    void clipRect(const Rect& rect);

    void fill(const Path& path, const Fill& fill, BlendMode mode = BlendMode::normal);
    void stroke(const Path& path, const Fill& fill, const StrokeStyle& style,
                BlendMode mode = BlendMode::normal);
    /// A stroke drawn wholly inside the path's filled area: clipped to the path, stroked at twice the width.
    void strokeInside(const Path& path, const Fill& fill, double lineWidth);
    void fillRect(const Rect& rect, const Color& color, BlendMode mode = BlendMode::normal);

    /// Draws the whole image into `destination` (points), stretched to fit.
    void drawImage(const Image& image, const Rect& destination, double opacity = 1,
                   BlendMode mode = BlendMode::normal, Filter filter = Filter::good);
    /// Fills the image's alpha with one colour (template images).
    void drawImageTinted(const Image& image, const Rect& destination, const Color& tint);

    /// Draws what follows into an offscreen group until the matching end, which composites it. Groups
    /// nest. A group covers the current clip: clipping first to what matters (a view's frame grown by
    /// its blur or shadow) keeps it small.
    void beginGroup();
    /// Composites the group once at `opacity`: overlapping shapes inside it do not add up.
    void endGroup(double opacity = 1, BlendMode mode = BlendMode::normal);
    /// Composites the group blurred by a Gaussian whose standard deviation is half of `radius`
    /// points, as the platform reads a blur radius.
    void endGroupBlurred(double radius, double opacity = 1);
    /// Composites the group over its shadow: its alpha in `color`, blurred as by endGroupBlurred and
    /// moved by `offset` points.
    void endGroupWithShadow(const Color& color, double radius, Point offset);

    /// Masking: draw the mask after beginMask, the content after endMaskBeginContent; endMasked shows
    /// the content where the mask is opaque (by its alpha).
    void beginMask();
    void endMaskBeginContent();
    void endMasked();

    /// Draws the layout with its layout box's top-left corner at `origin`; runs without a colour of
    /// their own take `color`.
    void drawText(const TextLayout& layout, Point origin, const Color& color);

    cairo_t* context() const { return cr; }

private:
    void transformBy(const cairo_matrix_t& matrix);
    void setPath(const Path& path);
    /// The innermost open group, closed; null when none is open.
    CairoPattern popGroup();
    void setSource(const Fill& fill);
    /// Standard deviation in device pixels for a blur radius in points under the current transform.
    double deviationInPixels(double radius) const;
    GaussianBlur& blurOf(double radius);

    cairo_t* cr = nullptr;
    double pixelsPerPoint = 1;
    bool borrowed = false;
    int groupDepth = 0;
    std::vector<CairoPattern> masks;
    /// Working memory of blurs and shadows, kept between calls.
    std::unique_ptr<GaussianBlur> blurrer;
    std::vector<std::uint8_t> shadowAlpha;
};

} // namespace viewkit
