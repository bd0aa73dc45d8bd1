#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "Tests/Support/TemporaryFolder.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"
#include "ViewKit/Views/HostingView.hpp"

namespace quorvel::uitest {

/// The text system over the source tree's fontconfig file, made once for the test program.
inline std::shared_ptr<viewkit::TextSystem> textSystem() {
    static std::shared_ptr<viewkit::TextSystem> shared = viewkit::TextSystem::make(QUORVEL_FONTS_CONF);
    return shared;
}

/// What a view tree starts from in a window of this appearance and scale.
inline viewkit::Environment environment(bool dark = false, double scale = 2) {
    viewkit::Environment environment;
    environment.textSystem = textSystem();
    environment.backingScale = scale;
    environment.dark = dark;
    return environment;
}

/// Where pictures go: $QUORVEL_SHEETS when set, else one temporary folder for the test program.
inline std::filesystem::path sheetsFolder() {
    if (const char* named = std::getenv("QUORVEL_SHEETS"); named && *named) {
        std::filesystem::create_directories(named);
        return named;
    }
    static testsupport::TemporaryFolder folder;
    return folder.path;
}

/// A view laid out at its fitting size and drawn over the window background of its appearance.
inline viewkit::Image render(const std::shared_ptr<dispatch::RunLoop>& loop,
                             std::function<viewkit::View()> root, bool dark, double scale = 2) {
    viewkit::HostingView host(loop, std::move(root), environment(dark, scale));
    host.rebuildNow();
    return host.render(dark ? viewkit::Color::hex(0x323232) : viewkit::Color::hex(0xECECEC));
}

/// Images side by side (top-aligned) with a gap, over the first image's corner colour.
inline viewkit::Image sideBySide(const std::vector<viewkit::Image>& images, double gap = 0) {
    double width = 0, height = 0, scale = images.empty() ? 2 : images.front().scale();
    for (const auto& image : images) {
        width += image.size().width + (width > 0 ? gap : 0);
        height = std::max(height, image.size().height);
    }
    auto sheet = viewkit::Image::make({width, height}, scale);
    viewkit::Painter painter(sheet);
    double x = 0;
    for (const auto& image : images) {
        painter.drawImage(image, {x, 0, image.size().width, image.size().height});
        x += image.size().width + gap;
    }
    return sheet;
}

/// Writes the picture into the sheets folder under its name; fails the test when it cannot.
inline void writeSheet(const viewkit::Image& image, const std::string& fileName) {
    auto error = image.writePNG(sheetsFolder() / fileName);
    if (error)
        ADD_FAILURE() << fileName << ": " << *error;
}

} // namespace quorvel::uitest
