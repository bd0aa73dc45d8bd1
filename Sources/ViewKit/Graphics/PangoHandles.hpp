/*
 * Deleters that let std::unique_ptr own GObject, fontconfig and Pango values, each calling that
 * library's own release function when the handle goes. Each alias below pairs a value type with
 * its deleter, so a handle gives up exactly one reference or allocation and must be given only
 * something the caller owns.
 */
#pragma once

#include <memory>

#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <pango/pango.h>

namespace viewkit {

namespace detail {
struct GObjectRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontConfigRelease {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct FontDescriptionRelease {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct AttributeListRelease {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
// GString holds text from GLib's allocator, such as what g_utf8_make_valid returns.
struct GFreeRelease {
    void operator()(void* memory) const { g_free(memory); }
};
} // namespace detail

/// Owning handles for GObject, fontconfig and Pango values: each holds one reference.
template <typename T> using GObjectHandle = std::unique_ptr<T, detail::GObjectRelease>;
using FontConfigHandle = std::unique_ptr<FcConfig, detail::FontConfigRelease>;
using FontDescriptionHandle = std::unique_ptr<PangoFontDescription, detail::FontDescriptionRelease>;
using AttributeListHandle = std::unique_ptr<PangoAttrList, detail::AttributeListRelease>;
using GString = std::unique_ptr<char, detail::GFreeRelease>;

} // namespace viewkit
