#include "Quorvel/UI/MenuBarLidPreview.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/UI/MenuBarImages.hpp"
#include "ViewKit/Views/Style.hpp"

namespace quorvel {

using namespace viewkit;

namespace {

/// The image at its 18-point size, drawn with the bitmap that suits the pixels it covers: a template
/// in the environment's label colour, any other image in its own colours.
View icon(MenuBarImage image) {
    return Canvas([image = std::move(image)](Painter& painter, Rect rect, const Environment& environment) {
               image.draw(painter, rect, environment.color(SemanticColor::label));
           })
        .frame(MenuBarImage::size.width, MenuBarImage::size.height);
}

View item(const std::filesystem::path& resources, const std::string& name, bool dark,
          bool increasedContrast) {
    auto image = MenuBarImages::templateImage(resources, name, true);
    if (!image)
        return View();
    return VStack(HorizontalAlignment::center, MenuBarLidPreview::iconSpacing,
                  {icon(*image), icon(MenuBarImages::lidTinted(*image, dark, increasedContrast))});
}

} // namespace

View MenuBarLidPreview::body() const {
    return EnvironmentReader([resources = resources](const Environment& environment) {
        std::vector<View> items;
        for (const char* name : iconNames)
            items.push_back(item(resources, name, environment.dark, environment.increasedContrast));
        return HStack(VerticalAlignment::center, itemSpacing, std::move(items)).padding(margin);
    });
}

} // namespace quorvel
