/*
 * Turns an icon into a view. The stroke width in points is fixed when the body is built. The
 * colour is the foreground of the environment the reader sees, so a parent's foreground style sets
 * it.
 */
#include "Quorvel/UI/LucideImage.hpp"

#include "ViewKit/Views/Environment.hpp"

namespace quorvel {

viewkit::View LucideImage::body() const {
    const viewkit::StrokeStyle stroke{strokeWidth(), viewkit::LineCap::round, viewkit::LineJoin::round, 10};
    // The shape and stroke are captured by value, so the closures keep no reference to this
    // LucideImage after body returns.
    return viewkit::EnvironmentReader([shape = shape(), stroke](const viewkit::Environment& environment) {
               return viewkit::StrokeView([shape](viewkit::Rect rect) { return shape.path(rect); },
                                          environment.foreground, stroke);
           })
        .frame(size, size)
        .accessibilityHidden();
}

} // namespace quorvel
