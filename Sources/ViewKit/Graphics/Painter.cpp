/*
 * Draws into a Cairo context on behalf of the toolkit: either one it creates on an Image, scaled
 * to points, or a borrowed one whose state it saves and restores. Each drawing call wraps its
 * settings in a Saved guard so that the operator, source and clip do not leak into later calls.
 * Groups are counted in groupDepth so that unmatched ends do nothing and the destructor can drop
 * any left open; masks wait on their own stack until their content group ends. Blurs and shadows
 * work on the group's pixels with one lazily created GaussianBlur and a reused alpha buffer.
 */
#include "ViewKit/Graphics/Painter.hpp"

#include <algorithm>
#include <cmath>

#include <pango/pangocairo.h>

#include "ViewKit/Graphics/GaussianBlur.hpp"

namespace viewkit {

namespace {

// Values outside the enum fall back to OVER, as do the other mappings below to their defaults.
cairo_operator_t cairoOperator(BlendMode mode) {
    switch (mode) {
    case BlendMode::normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::sourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case BlendMode::copy:
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::destinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_filter_t cairoFilter(Filter filter) {
    switch (filter) {
    case Filter::fast:
        return CAIRO_FILTER_FAST;
    case Filter::good:
        return CAIRO_FILTER_GOOD;
    case Filter::best:
        return CAIRO_FILTER_BEST;
    }
    return CAIRO_FILTER_GOOD;
}

cairo_line_cap_t cairoCap(LineCap cap) {
    switch (cap) {
    case LineCap::butt:
        return CAIRO_LINE_CAP_BUTT;
    case LineCap::round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::square:
        return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(LineJoin join) {
    switch (join) {
    case LineJoin::miter:
        return CAIRO_LINE_JOIN_MITER;
    case LineJoin::round:
        return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    }
    return CAIRO_LINE_JOIN_MITER;
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

/// Colour components in 0…1; what is not a number counts as 0.
Color sanitized(const Color& color) {
    // NaN and infinities become 0 before clamping, since clamp alone would pass NaN on to cairo.
    auto unit = [](double value) { return std::clamp(finiteOr(value, 0), 0.0, 1.0); };
    return {unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha)};
}

void setColor(cairo_t* cr, const Color& color) {
    Color safe = sanitized(color);
    cairo_set_source_rgba(cr, safe.red, safe.green, safe.blue, safe.alpha);
}

// Stops whose location is not finite are skipped, and the rest are clamped to 0…1; PAD extends the
// end colours beyond the gradient's ends.
void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops) {
    for (const auto& stop : stops) {
        if (!std::isfinite(stop.location))
            continue;
        Color color = sanitized(stop.color);
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), color.red,
                                          color.green, color.blue, color.alpha);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

/// The pixels of a group's surface, when it is an image Cairo lets us write to.
struct GroupPixels {
    cairo_surface_t* surface = nullptr;
    std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stridePixels = 0;
};

// Only ARGB32 image surfaces qualify, since the blur code reads 32-bit premultiplied pixels. After
// flushing, the caller may write the data directly and must mark the surface dirty afterwards. The
// stride is in bytes, so dividing by 4 gives it in pixels.
std::optional<GroupPixels> groupPixels(cairo_pattern_t* group) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    if (data == nullptr)
        return std::nullopt;
    return GroupPixels{surface, data, cairo_image_surface_get_width(surface),
                       cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface) / 4};
}

/// The content's alpha in `tint`, blurred, on a surface just large enough for it and placed where
/// the content's surface is; null when the content is empty.
CairoSurface shadowOf(const GroupPixels& content, const Color& tint, GaussianBlur& blur,
                      std::vector<std::uint8_t>& alpha) {
    // The ink is grown by the blur's reach, so the shadow surface holds all of the spread; a group
    // with no pixel of nonzero alpha gives an empty area.
    PixelRect area = blur.spread(inkBounds(content.data, content.width, content.height, content.stridePixels),
                                 content.width, content.height);
    if (area.isEmpty())
        return nullptr;
    CairoSurface shadow(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height));
    if (cairo_surface_status(shadow.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;

    // Only the alpha bytes of the area are kept, row by row with area.width as the stride, and
    // blurred in place.
    alpha.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        const std::uint32_t* row =
            content.data + static_cast<std::ptrdiff_t>(area.y + y) * content.stridePixels;
        for (int x = 0; x < area.width; ++x)
            alpha[static_cast<std::size_t>(y) * area.width + x] =
                static_cast<std::uint8_t>(row[area.x + x] >> 24);
    }
    blur.blurChannel(alpha.data(), area.width, area.height, area.width);

    cairo_surface_flush(shadow.get());
    auto* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(shadow.get()));
    const int outStride = cairo_image_surface_get_stride(shadow.get()) / 4;
    // Premultiplied tint levels: red 1 with alpha 0.5 gives a = r = lround(127.5) = 128. scaled
    // multiplies by coverage with rounding, so coverage 255 leaves a level unchanged and coverage
    // 0 gives 0.
    auto level = [](double component) { return static_cast<std::uint32_t>(std::lround(component * 255)); };
    const std::uint32_t a = level(tint.alpha), r = level(tint.red * tint.alpha),
                        g = level(tint.green * tint.alpha), b = level(tint.blue * tint.alpha);
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* target = out + static_cast<std::ptrdiff_t>(y) * outStride;
        for (int x = 0; x < area.width; ++x) {
            std::uint32_t coverage = alpha[static_cast<std::size_t>(y) * area.width + x];
            auto scaled = [&](std::uint32_t value) { return (value * coverage + 127) / 255; };
            target[x] = scaled(a) << 24 | scaled(r) << 16 | scaled(g) << 8 | scaled(b);
        }
    }
    // Cairo must learn about the direct writes before the surface is used as a source.
    cairo_surface_mark_dirty(shadow.get());

    // The shadow copies the content surface's device scale, and its offset is shifted by the
    // area's corner, so shadow pixel (0,0) lands on content pixel (area.x, area.y).
    double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    cairo_surface_get_device_offset(content.surface, &offsetX, &offsetY);
    cairo_surface_get_device_scale(content.surface, &scaleX, &scaleY);
    cairo_surface_set_device_scale(shadow.get(), scaleX, scaleY);
    cairo_surface_set_device_offset(shadow.get(), offsetX - area.x, offsetY - area.y);
    return shadow;
}

} // namespace

// Without a target Cairo hands out a context in an error state, on which every call does nothing.
Painter::Painter(Image& target) : cr(cairo_create(target.surface())), pixelsPerPoint(target.scale()) {
    // User units become points, since the image is pixelsPerPoint pixels per point.
    cairo_scale(cr, pixelsPerPoint, pixelsPerPoint);
}

// The context is referenced so that the destructor's cairo_destroy balances it, and saved so that
// the destructor's restore returns it to the caller as it was; a null context is replaced by one
// in an error state.
Painter::Painter(cairo_t* context, double scale)
    : cr(context ? cairo_reference(context) : cairo_create(nullptr)), pixelsPerPoint(scale), borrowed(true) {
    cairo_save(cr);
}

// Groups are popped before the restore, since each push has saved state on the context.
Painter::~Painter() {
    // Groups left open are dropped rather than left on the context.
    for (; groupDepth > 0; --groupDepth)
        cairo_pattern_destroy(cairo_pop_group(cr));
    if (borrowed)
        cairo_restore(cr);
    cairo_destroy(cr);
}

// Saved restores the context when it goes out of scope; a moved-from Saved holds null, so the
// restore happens once.
Painter::Saved::Saved(cairo_t* context) : context(context) {
    if (context != nullptr)
        cairo_save(context);
}

Painter::Saved::~Saved() {
    if (context != nullptr)
        cairo_restore(context);
}

Painter::Saved::Saved(Saved&& other) noexcept : context(other.context) {
    other.context = nullptr;
}

Painter::Saved Painter::saved() {
    return Saved(cr);
}

// The combined matrix is checked before it is applied: scaleBy(0, 1) gives a determinant of 0, the
// inversion fails, and the empty clip below is used instead.
void Painter::transformBy(const cairo_matrix_t& matrix) {
    cairo_matrix_t current, result;
    cairo_get_matrix(cr, &current);
    cairo_matrix_multiply(&result, &matrix, &current);
    cairo_matrix_t inverse = result;
    bool finite = std::isfinite(result.xx) && std::isfinite(result.yx) && std::isfinite(result.xy) &&
                  std::isfinite(result.yy) && std::isfinite(result.x0) && std::isfinite(result.y0);
    if (finite && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
        cairo_transform(cr, &matrix);
        return;
    }
    // A transform that flattens everything (a scale of zero) shows nothing. Cairo would refuse it and
    // stop drawing altogether, so an empty clip stands in for it until the state is restored.
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
}

void Painter::translate(double dx, double dy) {
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, dx, dy);
    transformBy(matrix);
}

void Painter::scaleBy(double sx, double sy) {
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, sx, sy);
    transformBy(matrix);
}

void Painter::rotate(double radians) {
    cairo_matrix_t matrix;
    // A rotation that is not finite counts as none.
    cairo_matrix_init_rotate(&matrix, finiteOr(radians, 0));
    transformBy(matrix);
}

void Painter::concat(const AffineTransform& transform) {
    cairo_matrix_t matrix;
    // a, b, c, d map to cairo's xx, yx, xy, yy.
    cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx,
                      transform.ty);
    transformBy(matrix);
}

AffineTransform Painter::currentTransform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Painter::clip(const Path& path) {
    setPath(path);
    cairo_clip(cr);
}

void Painter::clipRect(const Rect& rect) {
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
}

// current and subpathStart follow the pen so that quadratic segments can be converted; after close
// the pen is back at the subpath's start, where the next segment begins.
void Painter::setPath(const Path& path) {
    cairo_new_path(cr);
    Point current, subpathStart;
    for (const auto& element : path.elements()) {
        const Point* p = element.points;
        switch (element.kind) {
        case Path::Kind::move:
            cairo_move_to(cr, p[0].x, p[0].y);
            current = subpathStart = p[0];
            break;
        case Path::Kind::line:
            cairo_line_to(cr, p[0].x, p[0].y);
            current = p[0];
            break;
        case Path::Kind::quadCurve: {
            // The cubic with the same shape: controls two thirds of the way to the quadratic's control.
            Point c1 = current + (p[0] - current) * (2.0 / 3), c2 = p[1] + (p[0] - p[1]) * (2.0 / 3);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p[1].x, p[1].y);
            current = p[1];
            break;
        }
        case Path::Kind::curve:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            current = p[2];
            break;
        case Path::Kind::close:
            cairo_close_path(cr);
            current = subpathStart;
            break;
        }
    }
}

// cairo_set_source takes its own reference, so each gradient pattern can be released when this
// returns.
void Painter::setSource(const Fill& fill) {
    if (const auto* color = std::get_if<Color>(&fill)) {
        setColor(cr, *color);
    } else if (const auto* linear = std::get_if<LinearGradient>(&fill)) {
        CairoPattern pattern(
            cairo_pattern_create_linear(linear->start.x, linear->start.y, linear->end.x, linear->end.y));
        addStops(pattern.get(), linear->stops);
        cairo_set_source(cr, pattern.get());
    } else if (const auto* radial = std::get_if<RadialGradient>(&fill)) {
        // Cairo refuses negative radii, and a refused pattern would stop all drawing.
        double start = std::max(finiteOr(radial->startRadius, 0), 0.0);
        double end = std::max(finiteOr(radial->endRadius, 0), 0.0);
        CairoPattern pattern(cairo_pattern_create_radial(radial->center.x, radial->center.y, start,
                                                         radial->center.x, radial->center.y, end));
        addStops(pattern.get(), radial->stops);
        cairo_set_source(cr, pattern.get());
    }
}

void Painter::fill(const Path& path, const Fill& fill, BlendMode mode) {
    auto state = saved();
    cairo_set_operator(cr, cairoOperator(mode));
    setSource(fill);
    setPath(path);
    cairo_fill(cr);
}

void Painter::stroke(const Path& path, const Fill& fill, const StrokeStyle& style, BlendMode mode) {
    // A width that is not positive or not finite draws nothing.
    if (!(style.lineWidth > 0) || !std::isfinite(style.lineWidth))
        return;
    auto state = saved();
    cairo_set_operator(cr, cairoOperator(mode));
    setSource(fill);
    cairo_set_line_width(cr, style.lineWidth);
    cairo_set_line_cap(cr, cairoCap(style.cap));
    cairo_set_line_join(cr, cairoJoin(style.join));
    // A miter limit that is not finite falls back to 10.
    cairo_set_miter_limit(cr, finiteOr(style.miterLimit, 10));
    setPath(path);
    cairo_stroke(cr);
}

// Clipped to the path, the doubled stroke shows only its inner half, lineWidth wide, inside the
// shape.
void Painter::strokeInside(const Path& path, const Fill& fill, double lineWidth) {
    auto state = saved();
    clip(path);
    stroke(path, fill, StrokeStyle{2 * lineWidth});
}

void Painter::fillRect(const Rect& rect, const Color& color, BlendMode mode) {
    auto state = saved();
    cairo_set_operator(cr, cairoOperator(mode));
    setColor(cr, color);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

// The image is scaled per pixel, not per point: 200 × 100 pixels into a 100 × 50 rectangle gives
// 0.5 on both axes. Opacity that is not positive, or NaN, draws nothing.
void Painter::drawImage(const Image& image, const Rect& destination, double opacity, BlendMode mode,
                        Filter filter) {
    if (!image.isValid() || destination.isEmpty() || !(opacity > 0))
        return;
    auto state = saved();
    cairo_set_operator(cr, cairoOperator(mode));
    translate(destination.x, destination.y);
    double width = image.pixelWidth(), height = image.pixelHeight();
    scaleBy(destination.width / width, destination.height / height);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), cairoFilter(filter));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    // A partly transparent image is painted through a clip of its rectangle, since cairo_fill
    // takes no alpha.
    if (opacity >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
}

// The image's alpha serves as a mask for the tint, so only its shape shows, in the tint's colour.
void Painter::drawImageTinted(const Image& image, const Rect& destination, const Color& tint) {
    if (!image.isValid() || destination.isEmpty())
        return;
    auto state = saved();
    translate(destination.x, destination.y);
    scaleBy(destination.width / image.pixelWidth(), destination.height / image.pixelHeight());
    setColor(cr, tint);
    cairo_mask_surface(cr, image.surface(), 0, 0);
}

void Painter::beginGroup() {
    cairo_push_group(cr);
    ++groupDepth;
}

// Null when no group is open, so an end without a begin does nothing.
CairoPattern Painter::popGroup() {
    if (groupDepth == 0)
        return nullptr;
    --groupDepth;
    return CairoPattern(cairo_pop_group(cr));
}

void Painter::endGroup(double opacity, BlendMode mode) {
    CairoPattern group = popGroup();
    if (!group)
        return;
    auto state = saved();
    cairo_set_operator(cr, cairoOperator(mode));
    cairo_set_source(cr, group.get());
    // Opacity is clamped to 0…1, and NaN becomes 0, so nothing shows.
    cairo_paint_with_alpha(cr, std::clamp(finiteOr(opacity, 0), 0.0, 1.0));
}

// Half the radius is taken as the deviation, scaled by the square root of the transform's area
// factor. At scale 2 the determinant is 4, giving √4 = 2, so a radius of 4 becomes a deviation of
// 4 pixels.
double Painter::deviationInPixels(double radius) const {
    // Points to pixels through the transform (and the target's own scale, when it has one).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double deviceScale = 1, ignored = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &deviceScale, &ignored);
    return radius / 2 * std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx)) * deviceScale;
}

// One blurrer per painter keeps its working memory between blurs.
GaussianBlur& Painter::blurOf(double radius) {
    if (!blurrer)
        blurrer = std::make_unique<GaussianBlur>();
    blurrer->setDeviation(deviationInPixels(radius));
    return *blurrer;
}

void Painter::endGroupBlurred(double radius, double opacity) {
    CairoPattern group = popGroup();
    if (!group)
        return;
    // The blur happens in place in the group's own pixels; a group whose surface does not qualify
    // is painted unblurred.
    if (auto pixels = groupPixels(group.get())) {
        PixelRect ink = inkBounds(pixels->data, pixels->width, pixels->height, pixels->stridePixels);
        blurOf(radius).blurPremultiplied(pixels->data, pixels->width, pixels->height, pixels->stridePixels,
                                         ink);
        cairo_surface_mark_dirty(pixels->surface);
    }
    auto state = saved();
    cairo_set_source(cr, group.get());
    cairo_paint_with_alpha(cr, std::clamp(finiteOr(opacity, 0), 0.0, 1.0));
}

// The shadow is painted before the content, so the content lies on top; without qualifying pixels,
// or with a clear tint, only the content is painted.
void Painter::endGroupWithShadow(const Color& color, double radius, Point offset) {
    CairoPattern group = popGroup();
    if (!group)
        return;
    auto pixels = groupPixels(group.get());
    Color tint = sanitized(color);
    if (pixels && tint.alpha > 0) {
        if (CairoSurface shadow = shadowOf(*pixels, tint, blurOf(radius), shadowAlpha)) {
            CairoPattern shadowPattern(cairo_pattern_create_for_surface(shadow.get()));
            cairo_matrix_t matrix;
            cairo_pattern_get_matrix(group.get(), &matrix);
            // The group's pattern matrix is copied so the shadow lands where the group does, then
            // the offset is applied in the current user space.
            cairo_pattern_set_matrix(shadowPattern.get(), &matrix);
            auto state = saved();
            translate(offset.x, offset.y);
            cairo_set_source(cr, shadowPattern.get());
            cairo_paint(cr);
        }
    }
    auto state = saved();
    cairo_set_source(cr, group.get());
    cairo_paint(cr);
}

// A mask is drawn first, then endMaskBeginContent parks it on the stack and opens the content
// group, and endMasked paints the content through the mask's alpha. The stack lets masks nest.
void Painter::beginMask() {
    beginGroup();
}

void Painter::endMaskBeginContent() {
    CairoPattern mask = popGroup();
    if (!mask)
        return;
    masks.push_back(std::move(mask));
    beginGroup();
}

void Painter::endMasked() {
    if (masks.empty())
        return;
    CairoPattern content = popGroup();
    CairoPattern mask = std::move(masks.back());
    // The mask is dropped even when the content group is missing, keeping the stack matched to the
    // begin calls.
    masks.pop_back();
    if (!content)
        return;
    auto state = saved();
    cairo_set_source(cr, content.get());
    cairo_mask(cr, mask.get());
}

void Painter::drawText(const TextLayout& layout, Point origin, const Color& color) {
    if (layout.pangoLayout() == nullptr || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return;
    auto state = saved();
    setColor(cr, color);
    // Moving to origin minus the box origin puts the layout's box origin on the given point.
    cairo_move_to(cr, origin.x - layout.boxOrigin().x, origin.y - layout.boxOrigin().y);
    pango_cairo_show_layout(cr, layout.pangoLayout());
}

} // namespace viewkit
