/*
 * Renders orb parts to bitmaps and keeps them in one process-wide map keyed by part, scheme and
 * scale text. Every caller asking for the same key gets the stored image. Entries leave the map
 * only through releaseUnused.
 */
#include "Quorvel/UI/OrbArt.hpp"

#include <charconv>
#include <cmath>

#include "Quorvel/UI/OrbView.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace quorvel {

namespace {

OrbArt::Cache& mutableCache() {
    static OrbArt::Cache cache;
    return cache;
}

} // namespace

const OrbArt::Cache& OrbArt::cache() {
    return mutableCache();
}

std::size_t OrbArt::releaseUnused() {
    // std::erase_if on a map returns how many entries it erased, which is the count reported.
    return std::erase_if(mutableCache(), [](const auto& entry) { return entry.second.isOnlyCopy(); });
}

std::string OrbArt::scaleText(double scale) {
    char buffer[64];
    // With fixed format and no precision, to_chars writes the shortest text that reads back as the
    // same value, so 2 gives "2" and 3.62 gives "3.62".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, scale, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Whole numbers get ".0", so 2 becomes "2.0". Infinities and NaN get no suffix.
    if (std::isfinite(scale) && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string OrbArt::key(OrbBreath::Part part, ColorScheme scheme, double scale) {
    return std::string(toText(part)) + "-" + std::string(toText(scheme)) + "-" + scaleText(scale);
}

std::optional<viewkit::Image> OrbArt::image(OrbBreath::Part part, ColorScheme scheme, double scale,
                                            const std::shared_ptr<dispatch::RunLoop>& loop,
                                            const std::shared_ptr<viewkit::TextSystem>& text) {
    const std::string name = key(part, scheme, scale);
    auto& cache = mutableCache();
    // A hit is returned even without a run loop or with an unusable scale.
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    if (!loop || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    viewkit::Environment environment;
    environment.dark = scheme == ColorScheme::dark;
    environment.backingScale = scale;
    environment.textSystem = text;
    viewkit::HostingView renderer(
        loop, [part, scheme] { return OrbView::part(part, scheme); }, environment);
    // The view tree is built at once so that render() has content to draw.
    renderer.rebuildNow();
    viewkit::Image image = renderer.render();
    if (!image.isValid())
        return std::nullopt;
    cache.emplace(name, image);
    return image;
}

} // namespace quorvel
