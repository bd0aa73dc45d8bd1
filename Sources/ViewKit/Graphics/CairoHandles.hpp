#pragma once

#include <memory>

#include <cairo.h>

namespace viewkit {

namespace detail {
struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoPatternRelease {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct CairoFontOptionsRelease {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
} // namespace detail

/// Owning handles for Cairo objects: each holds one reference and drops it when it goes.
using CairoContext = std::unique_ptr<cairo_t, detail::CairoContextRelease>;
using CairoSurface = std::unique_ptr<cairo_surface_t, detail::CairoSurfaceRelease>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, detail::CairoPatternRelease>;
using CairoFontOptions = std::unique_ptr<cairo_font_options_t, detail::CairoFontOptionsRelease>;

/// A surface shared by several owners (Cairo counts the references).
using SharedCairoSurface = std::shared_ptr<cairo_surface_t>;
inline SharedCairoSurface shareSurface(CairoSurface surface) {
    return SharedCairoSurface(surface.release(), detail::CairoSurfaceRelease{});
}

} // namespace viewkit
