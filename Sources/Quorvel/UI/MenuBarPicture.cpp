/*
 * Composes a small picture of the menu bar: the status item's icon on a highlight, the wifi and
 * battery icons and a clock, on a gradient strip of `size`. Accessibility sees it as a single
 * element labelled with `accessibilityText`.
 */
#include "Quorvel/UI/MenuBarPicture.hpp"

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/MenuBarImages.hpp"

namespace quorvel {

namespace {

using namespace viewkit;

// The status item as it looks while its menu is open: the icon on a faint rounded highlight.
View statusItem(const std::filesystem::path& resources) {
    View highlight = ShapeView(RoundedRect(5), Style(SemanticColor::primary).opacity(0.12)).frame(26, 22);
    // With fallback off, a missing icon leaves only the highlight rather than the arrow.
    auto icon = MenuBarImages::templateImage(resources, MenuBarPicture::iconName, false);
    if (!icon)
        return highlight;
    View image = EnvironmentReader([icon = *icon](const Environment& environment) {
        // The bitmap is chosen by the backing scale, so a 2x screen gets the 2x file. With no
        // bitmap the slot stays empty.
        const Image* bitmap = icon.representation(environment.backingScale);
        return bitmap ? ImageView(*bitmap, true, icon.isTemplate) : View();
    });
    return ZStack(Alignment::center, {highlight, image.frame(16, 16)});
}

} // namespace

View MenuBarPicture::body() const {
    const UnitLinearGradient wash{{{Color{0.80, 0.85, 0.96, 1}, 0}, {Color{0.93, 0.85, 0.86, 1}, 1}},
                                  UnitPoint::leading,
                                  UnitPoint::trailing};
    // foregroundStyle sets the foreground that the two LucideImages read from the environment when
    // they stroke, and ignoring the children lets the single label stand for the whole picture.
    return HStack(VerticalAlignment::center, 10,
                  {statusItem(resources), LucideImage(Lucide::wifi, 13, 2).body(),
                   LucideImage(Lucide::batteryFull, 14, 2).body(),
                   Text(clock).font(Font::system(12, FontWeight::medium))})
        .padding(EdgeInsets{0, 6, 0, 6})
        .frame(size.width, size.height)
        .background(ShapeView(RoundedRect(8), wash))
        .foregroundStyle(Color::white(0, 0.85))
        .accessibilityElement(AccessibilityChildren::ignore)
        .accessibilityLabel(accessibilityText);
}

} // namespace quorvel
