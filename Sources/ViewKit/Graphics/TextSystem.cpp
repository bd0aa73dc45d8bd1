#include "ViewKit/Graphics/TextSystem.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "ViewKit/Graphics/CairoHandles.hpp"
#include "ViewKit/Graphics/PangoHandles.hpp"

namespace viewkit {

namespace {

/// How long the last owner of the fonts waits for Pango's threads to let the font map go. Sorting
/// takes milliseconds; a holder that keeps it longer is stuck or belongs to somebody else.
constexpr std::chrono::seconds fontMapReleaseWait{2};

/// Frees a font map on the calling thread once every other holder has let it go. For each new font
/// request Pango matches and sorts fonts on threads of its own, and each such thread holds the font
/// map until it is done. A process that ends before then leaves the map and its fontconfig patterns
/// behind; freed here, the map is gone before anyone can end the process. The wait is bounded: past
/// it the map is left to its holders, a few kilobytes, rather than a process that cannot end.
void releaseFontMap(GObjectHandle<PangoFontMap> fontMap) {
    struct Holders {
        std::mutex lock;
        std::condition_variable changed;
        bool onlyOurs = false;
    };
    auto holders = std::make_unique<Holders>();
    const GToggleNotify notify = [](gpointer data, GObject*, gboolean isLast) {
        auto* holders = static_cast<Holders*>(data);
        std::lock_guard guard(holders->lock);
        holders->onlyOurs = isLast;
        holders->changed.notify_all();
    };
    GObject* map = G_OBJECT(fontMap.get());
    g_object_add_toggle_ref(map, notify, holders.get());
    fontMap.reset();
    bool released = false;
    {
        std::unique_lock guard(holders->lock);
        released = holders->changed.wait_for(guard, fontMapReleaseWait, [&] { return holders->onlyOurs; });
    }
    if (!released) {
        // GLib calls the notification outside its own lock, so one may still be under way, and the
        // holder's last release calls it again: the toggle reference and its data stay with the map.
        static_cast<void>(holders.release());
        return;
    }
    g_object_remove_toggle_ref(map, notify, holders.get());
}

} // namespace

/// Shared by the text system and its layouts: the last of them to go frees the fonts.
struct TextSystem::Fonts {
    FontConfigHandle config;
    GObjectHandle<PangoFontMap> fontMap;
    GObjectHandle<PangoContext> context;

    Fonts() = default;
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    ~Fonts() {
        context.reset();
        if (fontMap)
            releaseFontMap(std::move(fontMap));
    }
};

namespace {

// Inter first; DejaVu supplies what Inter has no glyph for (arrows, keyboard symbols).
constexpr const char* families = "Inter,DejaVu Sans";

int pangoUnits(double points) {
    double units = std::round(points * PANGO_SCALE);
    return static_cast<int>(std::clamp(units, 0.0, static_cast<double>(INT_MAX / 2)));
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::leading:
        return PANGO_ALIGN_LEFT;
    case TextAlignment::center:
        return PANGO_ALIGN_CENTER;
    case TextAlignment::trailing:
        return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

std::uint16_t colorLevel(double component) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(component, 0.0, 1.0) * 65535));
}

bool isUnitInterval(double value) {
    return value >= 0 && value <= 1;
}

bool isClean(const TextSpec& spec) {
    if (!(spec.font.size >= 1 && spec.font.size <= 1000))
        return false;
    if (spec.width && !(*spec.width >= 0 && std::isfinite(*spec.width)))
        return false;
    for (const auto& run : spec.runs)
        if (run.color && !(isUnitInterval(run.color->red) && isUnitInterval(run.color->green) &&
                           isUnitInterval(run.color->blue) && isUnitInterval(run.color->alpha)))
            return false;
    return true;
}

/// The spec with sizes and colours brought into range; what is not a number takes the default.
/// Every spec then equals itself, as the cache needs.
TextSpec cleaned(TextSpec spec) {
    spec.font.size = std::isnan(spec.font.size) ? Font{}.size : std::clamp(spec.font.size, 1.0, 1000.0);
    if (spec.width)
        spec.width = std::isfinite(*spec.width) ? std::optional(std::max(*spec.width, 0.0)) : std::nullopt;
    auto unit = [](double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); };
    for (auto& run : spec.runs)
        if (run.color)
            run.color = Color{unit(run.color->red), unit(run.color->green), unit(run.color->blue),
                              unit(run.color->alpha)};
    return spec;
}

void addAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end) {
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

} // namespace

std::shared_ptr<TextSystem> TextSystem::make(const std::filesystem::path& fontConfigFile) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fontConfigFile, error))
        return nullptr;
    auto fonts = std::make_shared<Fonts>();
    fonts->config.reset(FcConfigCreate());
    if (!fonts->config ||
        !FcConfigParseAndLoad(fonts->config.get(), reinterpret_cast<const FcChar8*>(fontConfigFile.c_str()),
                              FcTrue) ||
        !FcConfigBuildFonts(fonts->config.get()))
        return nullptr;
    FcFontSet* found = FcConfigGetFonts(fonts->config.get(), FcSetSystem);
    if (found == nullptr || found->nfont == 0)
        return nullptr;

    // Pango starts fontconfig's default configuration on a thread of its own when the first font map
    // is made; with this one current, that thread finds it ready and nothing reads the machine's fonts.
    FcConfigSetCurrent(fonts->config.get());
    fonts->fontMap.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!fonts->fontMap)
        return nullptr;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts->fontMap.get()), fonts->config.get());
    fonts->context.reset(pango_font_map_create_context(fonts->fontMap.get()));

    // Glyphs at their exact positions and advances, drawn with grey antialiasing: small text is
    // spaced evenly and looks the same at every scale.
    CairoFontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(fonts->context.get(), options.get());
    pango_context_set_round_glyph_positions(fonts->context.get(), FALSE);
    pango_context_set_language(fonts->context.get(), pango_language_from_string("en-us"));
    pango_context_set_base_dir(fonts->context.get(), PANGO_DIRECTION_LTR);
    return std::shared_ptr<TextSystem>(new TextSystem(std::move(fonts)));
}

TextSystem::TextSystem(std::shared_ptr<Fonts> fonts) : fonts(std::move(fonts)) {}

TextSystem::~TextSystem() = default;

std::shared_ptr<const TextLayout> TextSystem::layout(const TextSpec& spec) {
    if (!isClean(spec))
        return layout(cleaned(spec));
    if (auto found = cache.find(spec); found != cache.end()) {
        recentFirst.splice(recentFirst.begin(), recentFirst, found->second.recency);
        return found->second.layout;
    }
    auto made = makeLayout(spec);
    auto [entry, inserted] = cache.emplace(spec, Entry{made, {}});
    recentFirst.push_front(&entry->first);
    entry->second.recency = recentFirst.begin();
    if (cache.size() > cacheCapacity) {
        auto oldest = cache.find(*recentFirst.back());
        recentFirst.pop_back();
        if (oldest != cache.end())
            cache.erase(oldest);
    }
    return made;
}

std::shared_ptr<const TextLayout> TextSystem::makeLayout(const TextSpec& spec) const {
    PangoLayout* layout = pango_layout_new(fonts->context.get());

    std::string text;
    AttributeListHandle attributes(pango_attr_list_new());
    for (const auto& run : spec.runs) {
        // Pango needs valid UTF-8; broken bytes become replacement characters, run by run.
        GString valid(g_utf8_make_valid(run.text.data(), static_cast<gssize>(run.text.size())));
        std::size_t start = text.size();
        text += valid.get();
        if (run.color) {
            addAttribute(attributes.get(),
                         pango_attr_foreground_new(colorLevel(run.color->red), colorLevel(run.color->green),
                                                   colorLevel(run.color->blue)),
                         start, text.size());
            addAttribute(attributes.get(), pango_attr_foreground_alpha_new(colorLevel(run.color->alpha)),
                         start, text.size());
        }
        if (run.weight)
            addAttribute(attributes.get(),
                         pango_attr_weight_new(static_cast<PangoWeight>(numericWeight(*run.weight))), start,
                         text.size());
    }
    if (spec.font.monospacedDigits)
        addAttribute(attributes.get(), pango_attr_font_features_new("tnum=1"), 0, text.size());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout, attributes.get());

    FontDescriptionHandle description(pango_font_description_new());
    pango_font_description_set_family(description.get(), families);
    pango_font_description_set_weight(description.get(),
                                      static_cast<PangoWeight>(numericWeight(spec.font.weight)));
    pango_font_description_set_absolute_size(description.get(), pangoUnits(spec.font.size));
    pango_layout_set_font_description(layout, description.get());

    pango_layout_set_alignment(layout, pangoAlignment(spec.alignment));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    if (spec.width) {
        pango_layout_set_width(layout, pangoUnits(*spec.width));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    return std::shared_ptr<const TextLayout>(new TextLayout(layout, fonts));
}

} // namespace viewkit
